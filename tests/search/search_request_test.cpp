#include "search/search_request.h"

#include <gtest/gtest.h>

#include <string>

#include "support/every_script.h"
#include "text/text.h"

namespace lirova {
namespace {

TEST(ServiceTable, SixServicesInTabOrder) {
  const struct {
    std::string caption;  // GBK bytes
    std::string type_key;
  } expected[] = {
      {"\xCD\xF8  \xD2\xD7", "netease"}, {"\xA3\xD1  \xA3\xD1", "qq"},    {"\xBF\xE1  \xB9\xB7", "kugou"},
      {"\xBF\xE1  \xCE\xD2", "kuwo"},    {"\xCF\xBA  \xC3\xD7", "xiami"}, {"\xB0\xD9  \xB6\xC8", "baidu"},
  };
  const std::vector<Service>& table = service_table();
  ASSERT_EQ(table.size(), std::size(expected));
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].caption, expected[i].caption) << i;
    EXPECT_EQ(table[i].type_key, expected[i].type_key) << i;
  }
  EXPECT_EQ(&service_table(), &table);  // built once
}

TEST(SearchState, StartsOnNetEasePageOne) {
  const SearchState state;
  EXPECT_EQ(state.type_key, "netease");
  EXPECT_EQ(state.page, 1);
  EXPECT_EQ(state.selected_url, "");
}

Text header_block(const std::string& host, const std::string& origin, const std::string& referer,
                  const std::string& length) {
  return "Host: " + host + "\r\n" +
         "Connection: keep-alive\r\n"
         "Content-Length: " +
         length +
         "\r\n"
         "Accept: application/json, text/javascript, */*; q=0.01\r\n"
         "Origin: " +
         origin +
         "\r\n"
         "X-Requested-With: XMLHttpRequest\r\n"
         "User-Agent: Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
         "Chrome/38.0.2125.122 Safari/537.36 SE 2.X MetaSr 1.0\r\n"
         "Content-Type: application/x-www-form-urlencoded; charset=UTF-8\r\n"
         "Referer: " +
         referer +
         "\r\n"
         "Accept-Encoding: gzip,deflate\r\n"
         "Accept-Language: zh-CN,zh;q=0.8";
}

std::size_t count_crlf(const std::string& text) {
  std::size_t n = 0;
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++n;
  return n;
}

TEST(ComposeSearchRequest, BodyAndHeaderBlock) {
  const struct {
    Text keyword;
    std::string type_key;
    int page;
    std::string body;
    std::string length;
  } cases[] = {
      {"abc", "netease", 1, "input=abc&filter=name&type=netease&page=1", "41"},
      {"a b", "qq", 12, "input=a%20b&filter=name&type=qq&page=12", "39"},
      {gbk("中"), "kuwo", 1, "input=%E4%B8%AD&filter=name&type=kuwo&page=1", "44"},
      {"a_b~c/d", "baidu", 1, "input=a%5Fb%7Ec%2Fd&filter=name&type=baidu&page=1", "49"},
      {"x", "xiami", -3, "input=x&filter=name&type=xiami&page=-3", "38"},
      // Hangul, an emoji and a Latin letter GBK cannot hold: their UTF-8 bytes.
      {gbk("아이유 😀 ñ"), "qq", 1,
       "input=%EC%95%84%EC%9D%B4%EC%9C%A0%20%F0%9F%98%80%20%C3%B1&filter=name&type=qq&page=1", "84"},
  };
  for (const auto& c : cases) {
    SearchState state;
    state.type_key = c.type_key;
    state.page = c.page;
    const SearchRequest request =
        compose_search_request(c.keyword, state, "api.example", "http://www.example", "api.example");
    EXPECT_EQ(request.body, c.body);
    EXPECT_EQ(std::to_string(request.body.size()), c.length);
    EXPECT_EQ(request.headers, header_block("api.example", "http://www.example", "api.example", c.length));
    EXPECT_EQ(count_crlf(request.headers), 10u);
    EXPECT_TRUE(request.headers.ends_with("q=0.8"));
  }
}

TEST(ComposeSearchRequest, EveryScriptGoesAsItsUtf8Bytes) {
  for (const auto& sample : testing::kEveryScript) {
    const SearchRequest request = compose_search_request(gbk(sample.keyword), SearchState{}, "h", "http://h", "h");
    EXPECT_EQ(request.body,
              "input=" + testing::percent_encoded_utf8(sample.keyword) + "&filter=name&type=netease&page=1")
        << sample.label;
  }
}

TEST(ComposeSearchRequest, EndpointValuesAreSentAsGiven) {
  // A placeholder inside a setting stays as it is; only the template's is filled.
  const Text odd_host = gbk("h{长度}.example");
  const SearchRequest request = compose_search_request("abc", SearchState{}, odd_host, "http://o.example", "r.example");
  EXPECT_EQ(request.headers, header_block(odd_host, "http://o.example", "r.example", "41"));
}

}  // namespace
}  // namespace lirova
