/*
 * Runs http_request against servers on the loopback and compares both sides of the exchange: what
 * went over the wire, and what the call left in the HttpResponse and in the caller's HttpRequest,
 * which it changes in place. RawHttpPeer sends fixed bytes and records the requests, for tests
 * about exact lines; LocalHttpServer runs httplib handlers, for tests about routes and redirects.
 * The helpers at the top build replies and take recorded requests apart. The client's own cookie
 * store outlives a single call, so a test that fills it can affect later requests in the same
 * process.
 */
#include "http/http_request.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "search/search_request.h"
#include "support/captured_diagnostics.h"
#include "support/local_http_servers.h"

namespace lirova {
namespace {

using lirova::testing::LocalHttpServer;
using lirova::testing::RawHttpPeer;
using lirova::testing::RawReply;
using lirova::testing::request_body;
using lirova::testing::request_head_lines;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The text is spelled out here and not taken from the client, so a change of the default agent
// there must be repeated here.
constexpr const char* kDefaultAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

// extra_headers must consist of whole lines, each with its own CR LF, as in "X-Note: 1\r\n". The
// line end added after it is the blank line that closes the head; without the caller's CR LF it
// would only end the last header and the body would be read as more headers.
std::string reply_200(std::string_view body, std::string_view extra_headers = "") {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + std::string(extra_headers) +
         "\r\n" + std::string(body);
}

RawHttpPeer::Responder always(std::string reply) {
  // The reply is captured by value because the responder is called after this function has
  // returned.
  return [reply](const std::string&) { return RawReply{reply}; };
}

std::vector<std::string> lines_of(const std::string& block) {
  std::vector<std::string> lines;
  for (const Text& line : split(block, "\r\n")) {
    // Empty pieces are dropped, so a block gives the same list with or without a CR LF at its end.
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// The header lines on the wire, request line left out.
std::vector<std::string> wire_headers(const std::string& request) {
  std::vector<std::string> lines = request_head_lines(request);
  // Erasing the first element of an empty vector is undefined, hence the check.
  if (!lines.empty()) lines.erase(lines.begin());
  return lines;
}

// The colon is part of the match and the match starts at the beginning of the line, so "Accept"
// finds neither "Accept-Language: en" nor "X-Accept: 1". Letter case is ignored, but the lines
// come back as they were spelled, so a caller can still compare the spelling.
std::vector<std::string> lines_named(const std::vector<std::string>& lines, std::string_view name) {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    if (starts_with_ignore_case(line, std::string(name) + ":")) found.push_back(line);
  }
  return found;
}

// The list is taken by value, so the caller's own list keeps its lines.
std::vector<std::string> without(std::vector<std::string> lines, std::string_view name) {
  std::erase_if(lines, [&](const std::string& line) { return starts_with_ignore_case(line, std::string(name) + ":"); });
  return lines;
}

TEST(HttpRequest, SearchRequestGoesOnTheWireAsComposed) {
  RawHttpPeer server(always(reply_200("{\"data\":[]}", "X-Note: 1\r\n")));
  ASSERT_TRUE(server.running());
  SearchState state;
  state.type_key = "kuwo";
  state.page = 12;
  const SearchRequest search =
      compose_search_request(gbk("周杰伦 live"), state, "api.example", "http://www.example", "api.example");

  HttpRequest request;
  request.url = server.url("/api/search?from=lirova");
  request.method = kMethodPost;
  request.post_text = search.body;
  request.headers = search.headers;
  const HttpResponse response = http_request(request);

  EXPECT_EQ(response.body, "{\"data\":[]}");
  // The block ends with the CR LF of its last header; the blank line after the head is not part of
  // it. The length 11 is that of {"data":[]}.
  EXPECT_EQ(response.raw_headers, "HTTP/1.1 200 OK\r\nContent-Length: 11\r\nX-Note: 1\r\n");
  EXPECT_EQ(response.received_cookies, "");
  EXPECT_EQ(request.headers, search.headers) << "the block already holds every default line";

  ASSERT_EQ(server.requests().size(), 1u);
  const std::string wire = server.requests()[0];
  EXPECT_EQ(request_head_lines(wire)[0], "POST /api/search?from=lirova HTTP/1.1");
  EXPECT_EQ(request_body(wire), search.body);
  // Every line of the block once and in its order; libcurl may only move the
  // Content-Length line, and it must carry the same length.
  const std::vector<std::string> block = lines_of(search.headers);
  EXPECT_EQ(without(wire_headers(wire), "Content-Length"), without(block, "Content-Length"));
  EXPECT_EQ(lines_named(wire_headers(wire), "Content-Length"), lines_named(block, "Content-Length"));
}

struct CompletionCase {
  std::string block;
  // Absent and empty differ: without a value the client uses its own cookie store, while a text,
  // even an empty one, means the caller manages the cookies. An empty text adds no Cookie line.
  std::optional<Text> cookies;
  std::string completed;  // "{url}" stands for the request URL
};

// User information and a query right behind the host are taken apart as
// RFC 3986 reads them, not as the URL utilities do.
TEST(HttpRequest, UrlsTheUtilitiesMangleReachTheirTarget) {
  RawHttpPeer server(always(reply_200("ok")));
  ASSERT_TRUE(server.running());
  HttpRequest request;
  request.url = "http://user:pw@127.0.0.1:" + std::to_string(server.port()) + "?x=1#top";
  EXPECT_EQ(http_request(request).body, "ok");
  ASSERT_EQ(server.requests().size(), 1u);
  const std::vector<std::string> head = request_head_lines(server.requests()[0]);
  // The URL has no path, so "/" is put before the query. The fragment "#top" stays with the
  // client, and the user information leaves the URL and travels in the Authorization line.
  EXPECT_EQ(head.front(), "GET /?x=1 HTTP/1.1");
  EXPECT_THAT(head, Contains("Authorization: Basic dXNlcjpwdw=="));  // user:pw
}

TEST(HttpRequest, ReachesAnAggregatorOnTheIpv6Loopback) {
  // The server's thread writes this before it answers, and the test reads it only after
  // http_request has returned with that answer.
  std::string seen;
  LocalHttpServer server(
      [&](httplib::Server& s) {
        s.Post("/s", [&](const httplib::Request& req, httplib::Response& res) {
          seen = req.body;
          res.set_content("{\"data\":[]}", "application/json");
        });
      },
      "::1");
  ASSERT_TRUE(server.running()) << "no IPv6 loopback";

  HttpRequest request;
  request.url = server.url("/s");
  // An IPv6 address needs its brackets in a URL; without them its colons could not be told from
  // the one before the port.
  ASSERT_EQ(request.url.rfind("http://[::1]:", 0), 0u);
  request.method = kMethodPost;
  request.post_text = "input=%EC%95%84&filter=name&type=qq&page=1";
  const HttpResponse response = http_request(request);
  EXPECT_EQ(response.body, "{\"data\":[]}");
  // The percent escapes arrive as they were given, neither decoded nor escaped a second time.
  EXPECT_EQ(seen, "input=%EC%95%84&filter=name&type=qq&page=1");
}

TEST(HttpRequest, CompletesTheBlockAndSendsItWhole) {
  const std::vector<CompletionCase> cases = {
      {"", std::nullopt,
       "Accept: */*\r\nReferer: {url}\r\nAccept-Language: zh-cn\r\n"
       "Content-Type: application/x-www-form-urlencoded"},
      // The default lines are looked for case-sensitively.
      {"accept: text/html", std::nullopt,
       "accept: text/html\r\nAccept: */*\r\nReferer: {url}\r\nAccept-Language: zh-cn\r\n"
       "Content-Type: application/x-www-form-urlencoded"},
      // "Accept:" occurs, so none is appended, and libcurl must not add its own either.
      {"X-Accept: 1", std::nullopt,
       "X-Accept: 1\r\nReferer: {url}\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded"},
      {"Accept: text/html\r\nReferer: r.example\r\nAccept-Language: en\r\nContent-Type: text/plain\r\nCookie: k=1",
       Text("a=1; b=2"),
       "Accept: text/html\r\nReferer: r.example\r\nAccept-Language: en\r\nContent-Type: text/plain\r\n"
       "Cookie: k=1\r\nCookie: a=1; b=2"},
      {"Accept: text/html", Text(""),
       "Accept: text/html\r\nReferer: {url}\r\nAccept-Language: zh-cn\r\n"
       "Content-Type: application/x-www-form-urlencoded"},
  };
  for (const CompletionCase& c : cases) {
    SCOPED_TRACE(c.block);
    // A new server for each case, so requests() holds only that case's request.
    RawHttpPeer server(always(reply_200("ok")));
    HttpRequest request;
    request.url = server.url("/page");
    request.headers = c.block;
    request.cookies = c.cookies;
    http_request(request);

    // The URL contains the server's port, which is known only now, so the table carries a
    // placeholder.
    const std::string completed = replace_all(c.completed, "{url}", request.url);
    EXPECT_EQ(request.headers, completed);
    ASSERT_EQ(server.requests().size(), 1u);
    const std::vector<std::string> wire = wire_headers(server.requests()[0]);
    std::vector<std::string> expected = lines_of(completed);
    // Host and User-Agent go on the wire but are not written back into request.headers, which is
    // why they are added only after the comparison with `completed`.
    expected.push_back("Host: 127.0.0.1:" + std::to_string(server.port()));
    expected.push_back(std::string("User-Agent: ") + kDefaultAgent);
    // The order is left open but the set is exact: a missing line, a doubled one, or one that
    // libcurl adds by itself fails the case.
    EXPECT_THAT(wire, ::testing::UnorderedElementsAreArray(expected));
  }
}

// The agent only shows on the wire where the block has no User-Agent line,
// as on a proxy's CONNECT request: a raw server plays the proxy here.
TEST(HttpRequest, UserAgentRules) {
  // The name is matched without regard to letter case and at the start of a line, so "X-Agent:
  // none" leaves the default in force. Blanks around the value are dropped: "User-Agent:   Z/1.0
  // " gives "Z/1.0".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", kDefaultAgent},
      {"Accept: a/b\r\nX-Agent: none", kDefaultAgent},
      {"User-Agent:   Z/1.0  \r\nX-A: 1", "Z/1.0"},
      {"user-agent: X", "X"},
      {"X-A: 1\r\nUser-Agent: X", "X"},
      {"Host: h.example\r\nuser-agent:  Y \r\nX-B: 2", "Y"},
  };
  for (const auto& [block, agent] : cases) {
    SCOPED_TRACE(block);
    // Refusing the tunnel ends the exchange after the CONNECT request, so no TLS server is needed.
    RawHttpPeer proxy(always("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"));
    HttpRequest request;
    // The https scheme is what makes libcurl ask for a tunnel; a plain http URL would be sent to
    // the proxy as an ordinary request. The host name is passed on inside CONNECT, so it need not
    // resolve here.
    request.url = "https://lirova.invalid/x";
    request.headers = block;
    request.proxy = "127.0.0.1:" + std::to_string(proxy.port());
    const HttpResponse response = http_request(request);

    EXPECT_EQ(response.body, "");
    ASSERT_EQ(proxy.requests().size(), 1u);
    const std::vector<std::string> head = request_head_lines(proxy.requests()[0]);
    EXPECT_EQ(head[0], "CONNECT lirova.invalid:443 HTTP/1.1");
    EXPECT_THAT(head, Contains("User-Agent: " + agent));
  }
}

struct MethodCase {
  int method;
  std::string post_text;
  std::string post_bytes;
  std::string verb;
  std::string sent_body;
  std::string body;  // what comes back
};

TEST(HttpRequest, MethodsAndBodies) {
  // The explicit length counts a, NUL, b, CR and LF. Without it the string would end at the NUL,
  // and the case could not show that post_bytes carries such bytes.
  const std::string binary("a\0b\r\n", 5);
  const std::string large(2u << 20, 'x');
  // The method numbers 7 and -1 go out as GET, and a GET sends no body even when post_text is set.
  // For POST, post_bytes wins over post_text when it is not empty, as the "ignored" case shows.
  // HEAD does send the text it is given.
  const std::vector<MethodCase> cases = {
      {7, "q=1", "", "GET", "", "hello"},
      {-1, "q=1", "", "GET", "", "hello"},
      {kMethodGet, "q=1", "", "GET", "", "hello"},
      {kMethodPost, "q=1", "", "POST", "q=1", "hello"},
      {kMethodPost, "", "", "POST", "", "hello"},
      {kMethodPost, "ignored", binary, "POST", binary, "hello"},
      {kMethodPost, "", large, "POST", large, "hello"},
      {kMethodHead, "q=1", "", "HEAD", "q=1", ""},
      {kMethodHead, "", "", "HEAD", "", ""},
  };
  for (const MethodCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.method) + " " + c.verb + " " + std::to_string(c.sent_body.size()));
    RawHttpPeer server(always(reply_200("hello")));
    HttpRequest request;
    request.url = server.url("/m");
    request.method = c.method;
    request.post_text = c.post_text;
    request.post_bytes = c.post_bytes;
    const HttpResponse response = http_request(request);

    // The peer sends "hello" after a HEAD as well, but a response to HEAD ends with its headers,
    // so nothing may come back as the body.
    EXPECT_EQ(response.body, c.body);
    EXPECT_THAT(response.raw_headers, StartsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_EQ(request.post_bytes.size(), c.sent_body.size()) << "GET leaves post_bytes alone; others fill it";
    ASSERT_EQ(server.requests().size(), 1u);
    const std::string wire = server.requests()[0];
    EXPECT_EQ(request_head_lines(wire)[0], c.verb + " /m HTTP/1.1");
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both texts on a mismatch, and one
    // case has two megabytes.
    EXPECT_TRUE(request_body(wire) == c.sent_body);
    const std::vector<std::string> lengths = lines_named(wire_headers(wire), "Content-Length");
    // A POST without a body still has to state a length of 0, while a GET or HEAD without a body
    // carries no length line.
    if (c.verb == "POST" || !c.sent_body.empty()) {
      EXPECT_EQ(lengths, std::vector<std::string>{"Content-Length: " + std::to_string(c.sent_body.size())});
    } else {
      EXPECT_TRUE(lengths.empty());
    }
    // Left to itself, libcurl announces a large POST body with an Expect line and first waits for
    // the server's go-ahead. This peer sends none, so each large search would start with a pause.
    EXPECT_TRUE(lines_named(wire_headers(wire), "Expect").empty());
  }
}

struct ReplyCase {
  std::string name;
  std::string reply;
  std::string raw_headers;
  std::string body;
};

TEST(HttpRequest, RawHeadersOfTheFinalResponseAndBodyAsDelivered) {
  // The explicit length keeps the NUL bytes, at which the string would otherwise end.
  const std::string gzip_bytes("\x1f\x8b\x08\x00\x00\x00\x00\x00", 8);
  const std::string long_value(6000, 'v');
  // The expected raw_headers have one shape whatever the peer sent: the status line first, each
  // line ended by CR LF, no blank line at the end. Bare LF endings are therefore turned into CR
  // LF. The body loses its chunk framing, so "abc" and "de" become "abcde", but it keeps its
  // content coding.
  const std::vector<ReplyCase> cases = {
      {"interim response dropped", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
       "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n", "ok"},
      {"chunked, trailer not a header",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: X-T\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\nX-T: "
       "1\r\n\r\n",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: X-T\r\n", "abcde"},
      {"content coding kept", reply_200(gzip_bytes, "Content-Encoding: gzip\r\n"),
       "HTTP/1.1 200 OK\r\nContent-Length: 8\r\nContent-Encoding: gzip\r\n", gzip_bytes},
      {"bare LF lines", "HTTP/1.1 200 OK\nContent-Length: 2\nX-A: 1\n\nok",
       "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-A: 1\r\n", "ok"},
      {"headers over 4999 bytes", reply_200("ok", "X-Long: " + long_value + "\r\n"),
       "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Long: " + long_value + "\r\n", "ok"},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    RawHttpPeer server(always(c.reply));
    HttpRequest request;
    request.url = server.url("/r");
    const HttpResponse response = http_request(request);
    EXPECT_EQ(response.raw_headers, c.raw_headers);
    EXPECT_TRUE(response.body == c.body);
  }
}

TEST(HttpRequest, ErrorStatusIsNoFailure) {
  LocalHttpServer server([](httplib::Server& s) {
    s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("no such page", "text/plain");
    });
  });
  HttpRequest request;
  request.url = server.url("/missing");
  const HttpResponse response = http_request(request);
  EXPECT_EQ(response.body, "no such page");
  EXPECT_THAT(response.raw_headers, StartsWith("HTTP/1.1 404 Not Found\r\n"));
  // `failure` speaks of the exchange, not of the server's answer. A caller who treats a 404 as an
  // error has to look at `status`.
  EXPECT_EQ(response.failure, HttpFailure::None);
  EXPECT_EQ(response.status, 404);
  EXPECT_EQ(response.error_text, "");
}

// Cookies the client keeps itself are scoped to /jar so that they stay out of
// the other tests' requests to 127.0.0.1.
TEST(HttpRequest, SetCookieInBothLetterCasesAndTheClientsOwnStore) {
  RawHttpPeer server([](const std::string& wire) {
    // The blank after the path belongs to the match, so only this exact path gets the cookies.
    if (request_head_lines(wire)[0].starts_with("GET /jar/set ")) {
      return RawReply{reply_200("set", "Set-Cookie: a=1; Path=/jar\r\nset-cookie: b=2\r\nSET-COOKIE: c=3\r\n")};
    }
    return RawReply{reply_200("plain")};
  });

  HttpRequest set;
  set.url = server.url("/jar/set");
  const HttpResponse first = http_request(set);
  // Only the name and value of each cookie are listed: "a=1; Path=/jar" gives "a=1". The items are
  // joined by "; " when the client keeps the cookies itself.
  EXPECT_EQ(first.received_cookies, "a=1; b=2; c=3");
  // In raw_headers the name is spelled "Set-Cookie" however the server wrote it, so a caller can
  // search for one spelling.
  EXPECT_THAT(first.raw_headers, HasSubstr("\r\nSet-Cookie: a=1; Path=/jar\r\nSet-Cookie: b=2\r\nSet-Cookie: c=3\r\n"));

  // All three cookies apply to this path. The first names /jar itself; the other two name no path
  // and so get the folder of the URL that set them, which for /jar/set is also /jar.
  HttpRequest again;
  again.url = server.url("/jar/again");
  const HttpResponse second = http_request(again);
  EXPECT_EQ(second.received_cookies, "");

  HttpRequest managed;  // the caller's cookies switch the store off
  managed.url = server.url("/jar/managed");
  managed.cookies = Text("");
  http_request(managed);

  HttpRequest elsewhere;
  elsewhere.url = server.url("/elsewhere");
  http_request(elsewhere);

  const std::vector<std::string> requests = server.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_TRUE(lines_named(wire_headers(requests[0]), "Cookie").empty());
  const std::vector<std::string> sent = lines_named(wire_headers(requests[1]), "Cookie");
  ASSERT_EQ(sent.size(), 1u);
  // The three cookies share one line, and their order within it is left open.
  for (const char* item : {"a=1", "b=2", "c=3"}) EXPECT_THAT(sent[0], HasSubstr(item));
  // This path lies under /jar, so the stored cookies would match; the line is missing because the
  // request brought its own cookie text. The last request carries none because its path lies
  // outside /jar.
  EXPECT_TRUE(lines_named(wire_headers(requests[2]), "Cookie").empty());
  EXPECT_TRUE(lines_named(wire_headers(requests[3]), "Cookie").empty());
}

TEST(HttpRequest, CallersCookiesAreSentAndMerged) {
  RawHttpPeer server([](const std::string& wire) {
    if (request_head_lines(wire)[0].starts_with("GET /managed ")) {
      return RawReply{reply_200("",
                                "Set-Cookie: sid=2; Path=/\r\nSet-Cookie: theme=deleted\r\n"
                                "Set-Cookie: track=9; HttpOnly\r\n")};
    }
    return RawReply{reply_200("")};
  });

  HttpRequest request;
  request.url = server.url("/managed");
  request.cookies = Text("sid=1; lang=zh; theme=dark");
  const HttpResponse response = http_request(request);
  // The received cookies come first, then the old ones that were not replaced. sid=2 takes the
  // place of sid=1, the value "deleted" removes theme, track is new and lang stays.
  EXPECT_EQ(*request.cookies, "sid=2; track=9; lang=zh");
  // The received list is not the merged one: it still shows theme=deleted, and with the caller's
  // cookies its items are joined by ";" without a blank.
  EXPECT_EQ(response.received_cookies, "sid=2;theme=deleted;track=9");

  HttpRequest empty;  // present but empty: no Cookie line, received cookies become the text
  empty.url = server.url("/managed");
  empty.cookies = Text("");
  const HttpResponse from_empty = http_request(empty);
  EXPECT_EQ(*empty.cookies, "sid=2; track=9");
  EXPECT_EQ(from_empty.received_cookies, "sid=2;theme=deleted;track=9");

  HttpRequest later;  // nothing went into the client's own store
  later.url = server.url("/later");
  http_request(later);

  const std::vector<std::string> requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(lines_named(wire_headers(requests[0]), "Cookie"),
            std::vector<std::string>{"Cookie: sid=1; lang=zh; theme=dark"});
  EXPECT_TRUE(lines_named(wire_headers(requests[1]), "Cookie").empty());
  EXPECT_TRUE(lines_named(wire_headers(requests[2]), "Cookie").empty());
}

TEST(HttpRequest, RedirectFollowedOrReturned) {
  LocalHttpServer server([](httplib::Server& s) {
    s.Get("/from", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/to", 302);
      res.set_content("moved", "text/plain");
    });
    s.Get("/to", [](const httplib::Request&, httplib::Response& res) { res.set_content("arrived", "text/plain"); });
  });

  HttpRequest follow;
  follow.url = server.url("/from");
  const HttpResponse followed = http_request(follow);
  EXPECT_EQ(followed.body, "arrived");
  // After a followed redirect only the final response is reported; the head and the body "moved"
  // of the 302 are dropped.
  EXPECT_THAT(followed.raw_headers, StartsWith("HTTP/1.1 200 OK\r\n"));
  EXPECT_THAT(followed.raw_headers, Not(HasSubstr("302")));

  HttpRequest stay;
  stay.url = server.url("/from");
  // With this set the 302 is itself the result, so the caller gets its Location line and body and
  // can decide on the next step.
  stay.no_redirect = true;
  const HttpResponse returned = http_request(stay);
  EXPECT_EQ(returned.body, "moved");
  EXPECT_THAT(returned.raw_headers, StartsWith("HTTP/1.1 302 Found\r\n"));
  EXPECT_THAT(returned.raw_headers, HasSubstr("\r\nLocation: /to\r\n"));
}

// A Content-Length line of the block must not follow the POST onto the GET
// of the redirect, or that GET waits for a body that never comes.
TEST(HttpRequest, RedirectedSearchPostCompletes) {
  // The handler counts on the server's thread while the test reads the value here, so it is
  // atomic.
  std::atomic<int> gets_with_length{0};
  LocalHttpServer server([&](httplib::Server& s) {
    // The path chooses the redirect status: a POST to /search/303 is answered with 303.
    s.Post(R"(/search/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.set_redirect("/result", std::stoi(req.matches[1].str()));
    });
    s.Get("/result", [&](const httplib::Request& req, httplib::Response& res) {
      if (req.has_header("Content-Length")) ++gets_with_length;
      res.set_content("done", "text/plain");
    });
  });
  const SearchRequest search = compose_search_request("abc", SearchState{}, "127.0.0.1", "http://o.example", "r");
  // With these three statuses a redirected POST goes on as a GET without a body.
  for (int status : {301, 302, 303}) {
    SCOPED_TRACE(status);
    HttpRequest request;
    request.url = server.url("/search/" + std::to_string(status));
    request.method = kMethodPost;
    request.post_text = search.body;
    request.headers = search.headers;
    // If the length line did travel on, the server would wait for the missing body; the short
    // speed limit lets such a case fail soon and not after the default time.
    request.low_speed_time_s = 3;
    const HttpResponse response = http_request(request);
    // The block asks for gzip, so the body stays compressed here.
    EXPECT_THAT(response.raw_headers, StartsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_FALSE(response.body.empty());
  }
  EXPECT_EQ(gets_with_length, 0);
}

TEST(HttpRequest, RedirectFromHttpToHttpsIsFollowed) {
  // This peer speaks no TLS. It records the first bytes and answers with nothing, so the call
  // cannot succeed and its result is not looked at; what counts is that the redirect reached this
  // port.
  RawHttpPeer tls_peer(always(""));
  RawHttpPeer server(always("HTTP/1.1 302 Found\r\nLocation: https://127.0.0.1:" + std::to_string(tls_peer.port()) +
                            "/secure\r\nContent-Length: 0\r\n\r\n"));
  HttpRequest request;
  request.url = server.url("/plain");
  http_request(request);
  ASSERT_EQ(tls_peer.requests().size(), 1u);
  EXPECT_EQ(tls_peer.requests()[0].front(), '\x16') << "a TLS handshake began at the redirect target";
}

TEST(HttpRequest, RedirectToAnotherSchemeIsRefused) {
  RawHttpPeer server(always("HTTP/1.1 302 Found\r\nLocation: file:///etc/hostname\r\nContent-Length: 0\r\n\r\n"));
  HttpRequest request;
  request.url = server.url("/go");
  const HttpResponse response = http_request(request);
  // The refusal also drops the 302 itself, so not even its headers come back. A followed redirect
  // would have put the contents of a local file into the body.
  EXPECT_EQ(response.body, "");
  EXPECT_EQ(response.raw_headers, "");
}

TEST(HttpRequest, GoesThroughTheProxy) {
  if (!lirova::testing::TinyproxyProcess::installed()) {
    GTEST_SKIP() << "tinyproxy is not installed at " << lirova::testing::TinyproxyProcess::kBinary;
  }
  lirova::testing::TinyproxyProcess proxy;
  ASSERT_TRUE(proxy.running());
  std::string via;
  LocalHttpServer server([&](httplib::Server& s) {
    s.Get("/via", [&](const httplib::Request& req, httplib::Response& res) {
      // The proxy adds the Via line to what it forwards, so finding its name there shows that the
      // request did not go straight to the server.
      via = req.get_header_value("Via");
      res.set_content("proxied", "text/plain");
    });
  });

  HttpRequest request;
  request.url = server.url("/via");
  request.proxy = proxy.address();
  const HttpResponse response = http_request(request);
  EXPECT_EQ(response.body, "proxied");
  EXPECT_THAT(via, HasSubstr("tinyproxy"));
}

TEST(HttpRequest, FailedSendsLeaveEmptyOutputAndNameTheirCause) {
  // The second member keeps the connection open and silent after the reply, so the client runs
  // into its time limit. Without it the connection ends, as with cut_off, where 7 of the promised
  // 100 bytes arrive and the failure is Transfer.
  RawHttpPeer stalled([](const std::string&) { return RawReply{"", true}; });
  RawHttpPeer stalled_in_body([](const std::string&) {
    return RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial", true};
  });
  RawHttpPeer cut_off(always("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial"));
  // `status` is filled as soon as a status line has arrived, even if the exchange fails later.
  // That is why the two cases broken off within the body expect 200 and the others 0.
  const struct {
    const char* name;
    std::string url;
    HttpFailure failure;
    int status;
  } cases[] = {
      {"refused", "http://127.0.0.1:" + std::to_string(lirova::testing::unused_loopback_port()) + "/",
       HttpFailure::Connect, 0},
      // A label over 63 bytes: the resolver refuses the name without asking any server.
      {"unknown host", "http://" + std::string(64, 'x') + ".invalid/", HttpFailure::Connect, 0},
      {"stalled", stalled.url("/"), HttpFailure::Timeout, 0},
      {"stalled in the body", stalled_in_body.url("/"), HttpFailure::Timeout, 200},
      {"cut off", cut_off.url("/"), HttpFailure::Transfer, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpRequest request;
    request.url = c.url;
    request.method = kMethodPost;
    request.post_text = "q=1";
    request.cookies = Text("a=1;  b=2");
    request.connect_timeout_s = 2;
    request.low_speed_time_s = 1;
    // The stalls end at the whole-exchange limit; the speed floor, which takes
    // libcurl several seconds to judge, has its own test (HostileServer).
    request.total_timeout_s = 1;
    const HttpResponse response = http_request(request);
    // The "partial" already received and the headers before it are thrown away, so a caller cannot
    // take half an answer for a whole one.
    EXPECT_EQ(response.body, "");
    EXPECT_EQ(response.raw_headers, "");
    EXPECT_EQ(response.received_cookies, "");
    EXPECT_EQ(response.failure, c.failure) << failure_name(response.failure) << ": " << response.error_text;
    EXPECT_EQ(response.status, c.status);
    EXPECT_NE(response.error_text, "");
    // The request was made, so the caller's record shows it.
    EXPECT_THAT(request.headers, StartsWith("Accept: */*\r\nReferer: " + c.url));
    EXPECT_EQ(request.post_bytes, "q=1");
    // The caller's cookie text is rewritten even though nothing was received: the two blanks in
    // "a=1;  b=2" shrink to one.
    EXPECT_EQ(*request.cookies, "a=1; b=2");
  }
}

TEST(HttpRequest, FailuresAreReportedWithTheirCauseButNoSecret) {
  RawHttpPeer cut_off(always("HTTP/1.1 200 OK\r\nSet-Cookie: sid=C00kieValue\r\nContent-Length: 100\r\n\r\npartial"));
  const std::string refused = "127.0.0.1:" + std::to_string(lirova::testing::unused_loopback_port());
  const struct {
    const char* name;
    std::string url;
    std::string proxy;
    std::vector<std::string> said;
  } cases[] = {
      {"refused",
       "http://user:S3cretPass@" + refused + "/api?key=T0ken",
       "",
       {"POST http://" + refused + "/api?... failed (connect): ", "; HTTP status 0, 0 bytes received"}},
      {"refused proxy",
       "http://127.0.0.1:1/api",
       "http://proxyuser:Pr0xyPass@" + refused,
       {"via proxy failed (connect): ", "HTTP status 0"}},
      {"cut off",
       "http://user:S3cretPass@" + cut_off.url("/api").substr(7),
       "",
       {"failed (transfer): ", "HTTP status 200, 7 bytes received"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so the count below covers the lines of this one call.
    lirova::testing::CapturedDiagnostics captured;
    HttpRequest request;
    request.url = c.url;
    request.method = kMethodPost;
    request.proxy = c.proxy;
    request.cookies = Text("sid=Cl1entCookie");
    const HttpResponse response = http_request(request);
    const std::vector<std::string> lines = captured.lines(diagnostics::Area::Search);
    ASSERT_EQ(lines.size(), 1u) << captured.text();
    for (const std::string& part : c.said) EXPECT_THAT(lines[0], HasSubstr(part));
    // The report contains error_text whole, so the search for secrets below covers the text handed
    // to the caller too.
    EXPECT_THAT(lines[0], HasSubstr(response.error_text));
    for (const char* secret : {"S3cretPass", "Pr0xyPass", "T0ken", "C00kieValue", "Cl1entCookie"})
      EXPECT_THAT(lines[0], Not(HasSubstr(secret)));
  }
}

TEST(HttpRequest, CancelFromAnotherThreadEndsAStalledExchangeAtOnce) {
  std::atomic<int> arrived{0};
  RawHttpPeer stalled([&](const std::string&) {
    ++arrived;
    return RawReply{"", true};
  });
  HttpRequest request;
  request.url = stalled.url("/");
  request.cancel = std::make_shared<CancelFlag>();
  // The wait makes sure that the request has reached the peer, so the cancel meets a running
  // exchange and not one that has yet to start.
  std::thread canceller([&] {
    while (arrived == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    request.cancel->cancel();
  });
  // The default time limits are far longer than any test's patience.
  const HttpResponse response = http_request(request);
  canceller.join();
  EXPECT_EQ(response.failure, HttpFailure::Cancelled);
  EXPECT_EQ(response.body, "");

  // A flag raised before the start sends nothing at all.
  HttpRequest again;
  again.url = stalled.url("/");
  // The flag stays raised after the first call, so a request that shares it is cancelled from the
  // outset. A caller needs a new flag for each new attempt.
  again.cancel = request.cancel;
  EXPECT_EQ(http_request(again).failure, HttpFailure::Cancelled);
  // Still 1 from the first request: the second never reached the peer.
  EXPECT_EQ(arrived, 1);
}

TEST(HttpRequest, BodyOverTheCapComesBackEmpty) {
  const std::string big(5000, 'b');
  LocalHttpServer server([&](httplib::Server& s) {
    s.Get("/big", [&](const httplib::Request&, httplib::Response& res) { res.set_content(big, "text/plain"); });
  });
  // The cap is inclusive: 5000 bytes pass a cap of 5000. With a cap of 4999 the body comes back
  // empty and not cut to size, and the failure is TooLarge.
  for (const auto& [cap, expected] : std::vector<std::pair<std::size_t, std::string>>{{4999, ""}, {5000, big}}) {
    SCOPED_TRACE(cap);
    HttpRequest request;
    request.url = server.url("/big");
    request.max_body_bytes = cap;
    const HttpResponse response = http_request(request);
    EXPECT_TRUE(response.body == expected);
    EXPECT_EQ(response.failure, expected.empty() ? HttpFailure::TooLarge : HttpFailure::None);
  }
}

TEST(HttpRequest, ContentLengthTooLargeToReadComesBackEmpty) {
  // libcurl would take such a length as absent and read on to the close.
  RawHttpPeer server(always("HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999999\r\n\r\n{}"));
  HttpRequest request;
  request.url = server.url("/");
  const HttpResponse response = http_request(request);
  EXPECT_TRUE(response.body.empty());
  EXPECT_TRUE(response.raw_headers.empty());
  EXPECT_EQ(response.failure, HttpFailure::TooLarge);
}

TEST(HttpRequest, OverlappingCallsShareTheStore) {
  LocalHttpServer server([](httplib::Server& s) {
    s.Get("/jar/n", [](const httplib::Request& req, httplib::Response& res) {
      // Each request sets a cookie of another name, so the shared store grows while other threads
      // read from it.
      res.set_header("Set-Cookie", "n" + req.get_param_value("i") + "=1");
      res.set_content("ok", "text/plain");
    });
  });
  std::atomic<int> ok{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        HttpRequest request;
        // Four threads with ten requests each give the numbers 0 to 39 once each: thread 2 at step
        // 3 asks for 23.
        request.url = server.url("/jar/n?i=" + std::to_string(t * 10 + i));
        if (http_request(request).body == "ok") ++ok;
      }
    });
  }
  // Joined before the count is read, and before the server and the counter that the threads use go
  // out of scope.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(ok, 40);
}

}  // namespace
}  // namespace lirova
