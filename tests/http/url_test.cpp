#include "http/url.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

namespace lirova {
namespace {

struct UrlCase {
  std::string url;
  std::string host;
  std::string host_with_port;
  std::string main_domain;
  int port;
  std::string path;
};

class UrlParts : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlParts, HostPortAndPath) {
  const UrlCase& c = GetParam();
  EXPECT_EQ(url_host(c.url), c.host);
  EXPECT_EQ(url_host(c.url, false, true), c.host_with_port);
  EXPECT_EQ(url_host(c.url, true), c.main_domain);
  EXPECT_EQ(url_port(c.url), c.port);
  EXPECT_EQ(url_path(c.url), c.path);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UrlParts,
    ::testing::Values(UrlCase{"http://app.a.example/x/y?z=1", "app.a.example", "app.a.example", "a.example", 80,
                              "/x/y?z=1"},
                      UrlCase{"HTTPS://Shop.B.Example:444/Path/Q?A=B", "shop.b.example", "shop.b.example:444",
                              "b.example", 444, "/Path/Q?A=B"},
                      UrlCase{"http://a.example", "a.example", "a.example", "a.example", 80, "/"},
                      UrlCase{"http://a.example:81", "a.example", "a.example:81", "a.example", 81, "/"},
                      UrlCase{"https://a.example:99", "a.example", "a.example:99", "a.example", 99, "/"},
                      UrlCase{"a.example/x", "a.example", "a.example", "a.example", 80, "/x"},
                      UrlCase{"http://a.example?q=1", "a.example?q=1", "a.example?q=1", "a.example?q=1", 80, "/"},
                      UrlCase{"", "", "", "", 80, "/"},
                      // "http://" later in a URL without scheme: no scheme goes in front.
                      UrlCase{"b.example/go?to=http://c.example/", "c.example", "c.example", "c.example", 80, "/"},
                      // User information: the host is cut at the first colon.
                      UrlCase{"http://user:pw@h.example/p", "user", "user:pw@h.example", "user", 0, "/p"},
                      UrlCase{"https://a.example/", "a.example", "a.example", "a.example", 443, "/"},
                      // The host is looked for from the start of the URL, so a host that
                      // also occurs in "http://" takes the path from there.
                      UrlCase{"http://h/x", "h", "h", "h", 80, "//h/x"},
                      UrlCase{"http://p:pw@a.example/x", "p", "p:pw@a.example", "p", 0, "//p:pw@a.example/x"},
                      // Two dots in a row keep their empty label.
                      UrlCase{"http://a..example/", "a..example", "a..example", ".example", 80, "/"}));

// What the request itself connects to.
TEST(SplitHttpUrl, TakesApartWhatTheUtilitiesMangle) {
  const struct {
    std::string url;
    std::string user_info;
    std::string host;
    int port;
    std::string path;
  } cases[] = {
      {"http://[::1]:8080/s", "", "[::1]", 8080, "/s"},
      {"http://[::1]", "", "[::1]", 80, "/"},
      {"HTTPS://[FE80::A:1]?q", "", "[fe80::a:1]", 443, "/?q"},
      {"http://[::ffff:127.0.0.1]:81/", "", "[::ffff:127.0.0.1]", 81, "/"},
      {"http://user:pass@a.example:81/x", "user:pass", "a.example", 81, "/x"},
      {"http://us%40er:p:w@a.example/x", "us%40er:p:w", "a.example", 80, "/x"},
      {"http://h?x=1", "", "h", 80, "/?x=1"},
      {"http://h/x", "", "h", 80, "/x"},
      {"http://p:pw@a.example/x", "p:pw", "a.example", 80, "/x"},
      {"http://A.Example/P?Q#frag", "", "a.example", 80, "/P?Q"},
      {"https://a.example#top", "", "a.example", 443, "/"},
      {"http://h/a@b:c", "", "h", 80, "/a@b:c"},
  };
  for (const auto& c : cases) {
    const std::optional<HttpUrl> parts = split_http_url(c.url);
    ASSERT_TRUE(parts.has_value()) << c.url;
    EXPECT_EQ(parts->user_info, c.user_info) << c.url;
    EXPECT_EQ(parts->host, c.host) << c.url;
    EXPECT_EQ(parts->port, c.port) << c.url;
    EXPECT_EQ(parts->path, c.path) << c.url;
  }
  const char* const rejected[] = {
      "",           "a.example/x",   "ftp://a.example/", "http://",      "http:///x",
      "http://u@/", "http://[::1/",  "http://[::1]x/",   "http://[zz]/", "http://[127.0.0.1]/",
      "http://h:/", "http://h:0/",   "http://h:65536/",  "http://h:8x/", "http://h:1:2/",
      "http://a b", "http://h/\x01", "http://h/\x7F",
  };
  for (const char* url : rejected) EXPECT_FALSE(split_http_url(url).has_value()) << url;
}

// Ports that are not plain decimal numbers come from outside: leading digits
// are read, anything else or anything beyond 65535 gives 0.
TEST(UrlPort, ReadsLeadingDigitsAndRejectsTheRest) {
  const struct {
    const char* url;
    int port;
  } cases[] = {
      {"http://a.example:8080x/", 8080},
      {"http://a.example:/", 0},
      {"http://a.example:-1/", 0},
      {"http://a.example:65535/", 65535},
      {"http://a.example:65536/", 0},
      {"http://a.example:0/", 0},
      {"http://a.example:99999999999999999999/", 0},
      {"http://a.example:+80/", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(url_port(c.url), c.port) << c.url;
}

struct CountingCase {
  std::string url;
  int suffix_dots;
  std::string without_main_domain;
  std::string with_main_domain;
};

TEST(UrlHostCounting, StepsOverTheSuffixDots) {
  const CountingCase cases[] = {
      {"http://app.shop.example.co.test/x", 2, "shop.example.co.test", "example.co.test"},
      {"http://app.shop.example.co.test/x", 1, "example.co.test", "co.test"},
      {"http://app.shop.example.co.test/x", 3, "app.shop.example.co.test", "shop.example.co.test"},
      {"http://example.co.test/", 2, "example.co.test", "example.co.test"},
      {"https://m.b.example:81/", 1, "m.b.example", "b.example"},
      // No suffix dots to step over: the last dot bounds the main domain.
      {"http://app.shop.example.co.test/x", 0, "co.test", "test"},
      {"http://app.shop.example.co.test/x", -3, "co.test", "test"},
      {"http://app.shop.example.co.test/x", 9, "app.shop.example.co.test", "app.shop.example.co.test"},
      {"", 1, "", ""},
  };
  for (const CountingCase& c : cases) {
    EXPECT_EQ(url_host(c.url, false, false, c.suffix_dots), c.without_main_domain) << c.url << " " << c.suffix_dots;
    EXPECT_EQ(url_host(c.url, true, false, c.suffix_dots), c.with_main_domain) << c.url << " " << c.suffix_dots;
  }
  EXPECT_EQ(url_host("https://m.b.example:81/", true, true, 1), "b.example:81");
}

TEST(UrlHostCounting, AHugeCountKeepsTheWholeHost) {
  // Once the dots are used up the remaining count changes nothing.
  EXPECT_EQ(url_host("http://app.shop.example.co.test/x", false, false, INT_MAX), "app.shop.example.co.test");
  EXPECT_EQ(url_host("http://app.shop.example.co.test/x", true, false, INT_MAX), "app.shop.example.co.test");
}

TEST(TextBetween, Table) {
  const struct {
    std::string text;
    std::string start;
    std::string end;
    int start_pos;
    bool ignore_case;
    std::string result;
  } cases[] = {
      // "#引号" in GBK stands for a double quote.
      {"name=\"one\"; id=\"two\"", "id=#\xD2\xFD\xBA\xC5", "#\xD2\xFD\xBA\xC5", 1, false, "two"},
      {"Host: a.example\r\nUser-Agent: Z/1.0\r\nX: 1", "User-Agent:", "\r\n", 1, false, " Z/1.0"},
      {"Host: a.example\r\nUser-Agent: Z/1.0", "User-Agent:", "\r\n", 1, false, ""},
      {"a[1] b[2]", "[", "]", 5, false, "2"},
      {"abcABC", "b", "C", 1, false, "cAB"},
      {"abcABC", "b", "C", 1, true, ""},
      {"Set-Cookie: sid=7; Path=/", "set-cookie:", ";", 1, true, " sid=7"},
      {"Set-Cookie: sid=7; Path=/", "set-cookie:", ";", 1, false, ""},
      {"a[1]", "[", "]", 0, false, "1"},
      {"a[1]", "[", "]", 99, false, ""},
      {"a[1]", "", "]", 1, false, ""},
      {"a[1]", "[", "", 1, false, ""},
      {"", "[", "]", 1, false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_between(c.text, c.start, c.end, c.start_pos, c.ignore_case), c.result) << c.text;
  }
}

TEST(HeaderValue, TakesTheTrimmedRestBehindTheFirstColon) {
  EXPECT_EQ(header_value("User-Agent:  Z/1.0  "), "Z/1.0");
  EXPECT_EQ(header_value("no colon here"), "");
  EXPECT_EQ(header_value("Host: a\r\nX: b"), "a\r\nX: b");
  EXPECT_EQ(header_value("X:\xA1\xA1v\xA1\xA1"), "v");  // full-width spaces
  EXPECT_EQ(header_value("X:\xA1\xA1" + gbk("😀 ñ") + "\xA1\xA1"), gbk("😀 ñ"));
  EXPECT_EQ(text_between("Set-Cookie: n=" + gbk("아이유;") + "x", "Set-Cookie:", ";"), " n=" + gbk("아이유"));
  EXPECT_EQ(header_value("X:"), "");
}

TEST(WebAddress, OnlyHttpAndHttps) {
  for (const char* url : {"http://a/b.mp3", "https://a", "HTTP://A", "hTtPs://a", "HTTPS://example.com/a.mp3"})
    EXPECT_TRUE(is_web_address(url)) << url;
  for (const char* url : {"", "http:/a", "file:///etc/passwd", "ftp://a/b", "data:,x", "javascript:x", " http://a",
                          "httpx://a", "//a/b.mp3"})
    EXPECT_FALSE(is_web_address(url)) << url;
}

TEST(UrlForLogs, DropsCredentialsAndQueries) {
  const struct {
    const char* url;
    const char* shown;
  } cases[] = {
      {"http://user:pw@host:8080/a/b", "http://host:8080/a/b"},
      {"https://user:p@ss@host/a?token=1#f", "https://host/a?..."},
      {"HTTP://u:p@host", "HTTP://host"},
      {"http://host/a@b", "http://host/a@b"},  // an "@" behind the host is no credential
      {"http://host/#x?y", "http://host/"},
      {"data:audio/mpeg;base64,AAAA", "data:..."},
      {"file:///home/user/.ssh/id_rsa", "file:..."},
      {"no address at all", "(no scheme)"},
  };
  for (const auto& c : cases) EXPECT_EQ(url_for_logs(c.url), c.shown) << c.url;
  EXPECT_EQ(url_user_info("https://user:p@ss@host/a"), "user:p@ss");
  EXPECT_EQ(url_password("https://user:p@ss@host/a"), "p@ss");
  EXPECT_EQ(url_user_info("http://host/a@b"), "");
}

}  // namespace
}  // namespace lirova
