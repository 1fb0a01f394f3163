#include "search/search_answer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/captured_diagnostics.h"
#include "support/hostile_answers.h"
#include "support/local_http_servers.h"
#include "text/text.h"

namespace lirova {
namespace {

using testing::deflated;
using testing::kGzipWindowBits;

const std::string kJson = R"({"data":[{"title":"晴天","author":"周杰伦","url":"http://x/1.mp3"}]})";

HttpResponse response_with(std::string body, std::string headers) {
  HttpResponse response;
  response.body = std::move(body);
  response.raw_headers = std::move(headers);
  return response;
}

TEST(ContentCodings, ReadFromTheHeaderBlockInOrder) {
  const struct {
    std::string headers;
    std::vector<Text> codings;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n", {}},
      {"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n", {"gzip"}},
      {"HTTP/1.1 200 OK\r\ncontent-ENCODING:   GZip \r\n", {"gzip"}},
      {"HTTP/1.1 200 OK\r\nContent-Encoding: identity\r\n", {}},
      {"HTTP/1.1 200 OK\r\nContent-Encoding: deflate, gzip\r\n", {"deflate", "gzip"}},
      {"HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\nContent-Encoding: br\r\n", {"deflate", "br"}},
      {"HTTP/1.1 200 OK\r\nX-Content-Encoding: gzip\r\n", {}},
      {"HTTP/1.1 200 OK\nContent-Encoding: gzip", {"gzip"}},
  };
  for (const auto& c : cases) EXPECT_EQ(content_codings(c.headers), c.codings) << c.headers;
}

TEST(DecodeContent, UndoesEachWrapperOfDeflate) {
  const struct {
    const char* coding;
    int window_bits;
  } cases[] = {{"gzip", kGzipWindowBits}, {"x-gzip", kGzipWindowBits}, {"deflate", 15}, {"deflate", -15}};
  for (const auto& c : cases) {
    const std::optional<Bytes> decoded = decode_content(deflated(kJson, c.window_bits), c.coding);
    ASSERT_TRUE(decoded.has_value()) << c.coding << " " << c.window_bits;
    EXPECT_EQ(*decoded, kJson);
  }
}

TEST(DecodeContent, FailsOnDamagedTruncatedOrUnknownData) {
  const std::string gz = deflated(kJson, kGzipWindowBits);
  EXPECT_FALSE(decode_content(gz.substr(0, gz.size() / 2), "gzip"));
  EXPECT_FALSE(decode_content("not compressed at all", "gzip"));
  EXPECT_FALSE(decode_content("", "gzip"));
  EXPECT_FALSE(decode_content(gz, "br"));
}

TEST(DecodeContent, StopsAtTheCap) {
  const std::string gz = deflated(std::string(100'000, 'a'), kGzipWindowBits);
  EXPECT_FALSE(decode_content(gz, "gzip", 99'999));
  ASSERT_TRUE(decode_content(gz, "gzip", 100'000));
}

TEST(AnswerText, GzipBombPastTheDefaultCapIsEmpty) {
  // About 65 KB on the wire, 65 MiB inflated: one MiB past the cap.
  const std::string bomb = testing::gzip_bomb((kMaxDecodedAnswerBytes >> 20) + 1);
  EXPECT_EQ(answer_text(response_with(bomb, "Content-Encoding: gzip\r\n")), "");
}

TEST(AnswerText, ConvertsUtf8AndKeepsGbk) {
  const Text gbk_json = utf8_to_gbk(kJson);
  const struct {
    const char* name;
    std::string body;
    std::string headers;
    Text expected;
  } cases[] = {
      {"raw UTF-8", kJson, "", gbk_json},
      {"GBK as before", gbk_json, "", gbk_json},
      {"ASCII with escapes", R"({"data":[{"title":"\u6674"}]})", "", R"({"data":[{"title":"\u6674"}]})"},
      {"gzip of UTF-8", deflated(kJson, kGzipWindowBits), "Content-Encoding: gzip\r\n", gbk_json},
      {"gzip of GBK", deflated(gbk_json, kGzipWindowBits), "Content-Encoding: gzip\r\n", gbk_json},
      {"broken gzip", "\x1f\x8b garbage", "Content-Encoding: gzip\r\n", ""},
      {"gzip, then deflate", deflated(deflated(kJson, kGzipWindowBits), 15), "Content-Encoding: gzip, deflate\r\n",
       gbk_json},
  };
  for (const auto& c : cases) {
    Text why;
    EXPECT_EQ(answer_text(response_with(c.body, c.headers), kMaxDecodedAnswerBytes, &why), c.expected) << c.name;
    EXPECT_EQ(why.empty(), !c.expected.empty()) << c.name << ": a failure says why";
  }
}

Settings endpoint(const std::string& url) {
  Settings settings;
  settings.api_url = url;
  settings.api_host = "music.example";
  settings.api_origin = "http://music.example";
  settings.api_referer = "music.example";
  return settings;
}

TEST(SearchHttpRequest, PostsTheComposedRequestDirectly) {
  SearchState state;
  state.type_key = "qq";
  state.page = 12;
  const HttpRequest request = search_http_request("a b", state, endpoint("http://127.0.0.1:1"));
  const SearchRequest composed =
      compose_search_request("a b", state, "music.example", "http://music.example", "music.example");
  EXPECT_EQ(request.url, "http://127.0.0.1:1");
  EXPECT_EQ(request.method, kMethodPost);
  EXPECT_EQ(request.post_text, "input=a%20b&filter=name&type=qq&page=12");
  EXPECT_EQ(request.headers, composed.headers);
  EXPECT_FALSE(request.cookies.has_value());
  EXPECT_FALSE(request.no_redirect);
  EXPECT_EQ(request.proxy, "");
  EXPECT_EQ(request.post_bytes, "");
}

TEST(RunSearch, SendsTheFormAndReadsTheDecodedAnswer) {
  std::string received_body;
  std::string received_path;
  testing::LocalHttpServer server([&](httplib::Server& s) {
    s.Post("/", [&](const httplib::Request& request, httplib::Response& response) {
      received_body = request.body;
      received_path = request.path;
      response.set_header("Content-Encoding", "gzip");
      response.set_content(deflated(kJson, kGzipWindowBits), "application/json");
    });
  });
  ASSERT_TRUE(server.running());

  SearchState state;
  state.page = 3;
  const SearchResult result = run_search(search_http_request(gbk("晴天"), state, endpoint(server.url(""))));
  EXPECT_EQ(result.failure, SearchFailure::None);
  EXPECT_EQ(result.rows, (std::vector<Song>{Song{gbk("晴天"), gbk("周杰伦"), "http://x/1.mp3", "", ""}}));
  EXPECT_EQ(received_path, "/");
  EXPECT_EQ(received_body, "input=%E6%99%B4%E5%A4%A9&filter=name&type=netease&page=3");
}

TEST(RunSearch, RefusedConnectionGivesNoRows) {
  const std::string url = "http://127.0.0.1:" + std::to_string(testing::unused_loopback_port());
  const SearchResult result = run_search(search_http_request("abc", SearchState{}, endpoint(url)));
  EXPECT_EQ(result.failure, SearchFailure::Connect);
  EXPECT_TRUE(result.rows.empty());
}

TEST(RunSearch, GoesThroughTheProxySetting) {
  if (!testing::TinyproxyProcess::installed()) GTEST_SKIP() << "tinyproxy is not installed";
  testing::TinyproxyProcess proxy;
  ASSERT_TRUE(proxy.running());
  std::string via;
  testing::LocalHttpServer server([&](httplib::Server& s) {
    s.Post("/", [&](const httplib::Request& request, httplib::Response& response) {
      via = request.get_header_value("Via");
      response.set_content(kJson, "application/json");
    });
  });
  Settings settings = endpoint(server.url(""));
  settings.proxy = "http://" + proxy.address();
  const SearchResult found = run_search(search_http_request("abc", SearchState{}, settings));
  EXPECT_EQ(found.failure, SearchFailure::None) << found.error_text;
  ASSERT_EQ(found.rows.size(), 1u);
  EXPECT_EQ(found.rows[0].title, gbk("晴天"));
  EXPECT_NE(via.find("tinyproxy"), std::string::npos) << via;

  // A proxy that is down is a connection that cannot be made.
  settings.proxy = "http://127.0.0.1:" + std::to_string(testing::unused_loopback_port());
  const SearchResult refused = run_search(search_http_request("abc", SearchState{}, settings));
  EXPECT_EQ(refused.failure, SearchFailure::Connect);
  EXPECT_EQ(failure_text(refused), gbk("没找到：无法连接到搜索服务"));
}

// The address carries a password, the answer a cookie: the log line names the
// cause and neither secret.
TEST(RunSearch, DiagnosticsNameTheCauseOfEachFailure) {
  const auto reply = [](std::string status, std::string headers, std::string body) {
    return "HTTP/1.1 " + status + "\r\nSet-Cookie: sid=C00kieValue; path=/\r\n" + headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  const struct {
    const char* name;
    std::string reply;  // empty: nothing listens
    SearchFailure failure;
    std::string cause;
  } cases[] = {
      {"refused", "", SearchFailure::Connect, "failed (connect): "},
      {"HTTP 500", reply("500 Internal Server Error", "", "{\"error\":\"S3cretPass\"}"), SearchFailure::HttpStatus,
       ": HTTP status 500; 22 bytes received"},
      {"malformed JSON", reply("200 OK", "", "{\"data\":[S3cretPass]}"), SearchFailure::Unreadable,
       "answer is not a JSON text (parse error at line 1, column 10: syntax error while parsing value - invalid "
       "literal), 21 bytes decoded; 21 bytes received"},
      {"broken gzip", reply("200 OK", "Content-Encoding: gzip\r\n", "\x1f\x8b garbage"), SearchFailure::Unreadable,
       "answer not decoded: content coding \"gzip\" not undone"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<testing::RawHttpPeer> peer;
    if (!c.reply.empty()) peer.emplace([&c](const std::string&) { return testing::RawReply{c.reply}; });
    const int port = peer ? peer->port() : testing::unused_loopback_port();
    testing::CapturedDiagnostics captured;
    const SearchResult result = run_search(search_http_request(
        "abc", SearchState{}, endpoint("http://user:S3cretPass@127.0.0.1:" + std::to_string(port) + "/api")));
    EXPECT_EQ(result.failure, c.failure);
    const std::vector<std::string> lines = captured.lines(diagnostics::Area::Search);
    ASSERT_EQ(lines.size(), 1u) << captured.text();
    EXPECT_NE(lines[0].find("POST http://127.0.0.1:" + std::to_string(port) + "/api"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(c.cause), std::string::npos) << lines[0];
    for (const char* secret : {"S3cretPass", "C00kieValue"})
      EXPECT_EQ(lines[0].find(secret), std::string::npos) << lines[0];
  }
}

}  // namespace
}  // namespace lirova
