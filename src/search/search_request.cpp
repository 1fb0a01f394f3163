/*
 * Builds the form body and the header block of a search and holds the table of services. The body
 * is composed first because its size goes into the headers. The fixed header parts and the table
 * are function-local statics, built on first use and shared read-only afterwards.
 */
#include "search/search_request.h"

namespace lirova {
namespace {

// The header template, cut where the three endpoint values go. The body
// length replaces "{长度}" in the fixed parts only, never in those values.
struct HeaderTemplate {
  Text placeholder;
  Text before_host;
  Text before_origin;
  Text before_referer;
  Text after_referer;
};

// The static is initialised once, even when several threads make the first call together.
const HeaderTemplate& header_template() {
  static const HeaderTemplate kTemplate = [] {
    const Text crlf = "\r\n";
    HeaderTemplate t;
    t.placeholder = gbk("{长度}");
    t.before_host = "Host: ";
    t.before_origin = crlf + "Connection: keep-alive" + crlf + "Content-Length: " + t.placeholder + crlf +
                      "Accept: application/json, text/javascript, */*; q=0.01" + crlf + "Origin: ";
    t.before_referer = crlf + "X-Requested-With: XMLHttpRequest" + crlf +
                       "User-Agent: Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
                       "Chrome/38.0.2125.122 Safari/537.36 SE 2.X MetaSr 1.0" +
                       crlf + "Content-Type: application/x-www-form-urlencoded; charset=UTF-8" + crlf + "Referer: ";
    // No CR LF follows the last line: the block is lines joined by CR LF, not ended by it.
    t.after_referer = crlf + "Accept-Encoding: gzip,deflate" + crlf + "Accept-Language: zh-CN,zh;q=0.8";
    return t;
  }();
  return kTemplate;
}

}  // namespace

const std::vector<Service>& service_table() {
  static const std::vector<Service> kServices = {
      {gbk("网  易"), "netease", gbk("网易")}, {gbk("Ｑ  Ｑ"), "qq", "QQ"},
      {gbk("酷  狗"), "kugou", gbk("酷狗")},   {gbk("酷  我"), "kuwo", gbk("酷我")},
      {gbk("虾  米"), "xiami", gbk("虾米")},   {gbk("百  度"), "baidu", gbk("百度")},
  };
  return kServices;
}

SearchRequest compose_search_request(const Text& keyword, const SearchState& state, const Text& host,
                                     const Text& origin, const Text& referer) {
  SearchRequest request;
  request.body = "input=" + percent_encode(keyword, true, true) + "&filter=name&type=" + state.type_key +
                 "&page=" + decimal(state.page);

  const HeaderTemplate& t = header_template();
  // Counted in bytes after percent-encoding. If the keyword encodes to "abc", with type netease
  // and page 1, the body is "input=abc&filter=name&type=netease&page=1" and the length 41.
  const Text length = decimal(static_cast<long long>(request.body.size()));
  // Only before_origin holds the placeholder, so the replacement runs on that part alone.
  request.headers = t.before_host + host + replace_all(t.before_origin, t.placeholder, length) + origin +
                    t.before_referer + referer + t.after_referer;
  return request;
}

}  // namespace lirova
