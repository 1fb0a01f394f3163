/*
 * Takes URLs and header text apart as plain byte strings and keeps no state, so the functions can
 * be called in any order. A URL is read in two ways. split_http_url works with 0-based string_view
 * offsets and returns nothing once a part is malformed. url_host, url_port and url_path work with
 * the 1-based Text helpers and fall back to an empty text or a default; the latter two start from
 * the result of url_host, which hands over to one of two host helpers. The user-info functions
 * share user_info_span, and url_for_logs builds on them.
 */
#include "http/url.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace lirova {
namespace {

// "#引号" in GBK: lets callers write a double quote inside a delimiter.
constexpr std::string_view kQuoteMarker = "#\xD2\xFD\xBA\xC5";

int length_of(std::string_view t) { return static_cast<int>(t.size()); }

// Leading decimal digits of t; 0 when there are none or the value is no port.
int read_port(std::string_view t) {
  constexpr int kMaxPort = 65535;
  int value = 0;
  std::size_t i = 0;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
    value = value * 10 + (t[i] - '0');
    // Checked after each digit, so value is at most 65535 before the next multiplication and a
    // long run of digits cannot overflow int. "8080x" gives 8080, "70000" gives 0.
    if (value > kMaxPort) return 0;
  }
  return value;
}

Text host_by_path(Text v, bool main_domain) {
  if (v.empty() || v.back() != '/') v.push_back('/');
  if (left(v, 8) == "https://") {
    v = text_between(v, "https://", "/");
  } else {
    // A URL that names "http://" somewhere (say in its query) gets no scheme
    // in front; the host is then taken behind that later "http://".
    if (find(v, "http://") == -1) v.insert(0, "http://");
    v = text_between(v, "http://", "/");
  }
  if (main_domain) {
    const std::vector<Text> labels = split(v, ".");
    if (labels.size() >= 2) v = labels[labels.size() - 2] + "." + labels.back();
  }
  return v;
}

Text host_by_counting(Text v, bool main_domain, int suffix_dots) {
  v = replace_all(v, "http://", "");
  v = replace_all(v, "https://", "");
  const int slash = find(v, "/");
  if (slash != -1) v = left(v, slash - 1);

  const int length = length_of(v);
  int b = length;
  // Once no dot is left the count is used up: a huge count must not spin.
  for (int i = 0; i < suffix_dots && b != -1; ++i) b = find_last_before(v, ".", b);
  const int c = find_last_before(v, ".", b);
  if (main_domain) return right(v, length - c);
  if (c != -1) {
    const int e = find_last_before(v, ".", c);
    if (e != -1) v = right(v, length - e);
  }
  return v;
}

// Tests the character set, not the grammar. Letters must already be lower case, which
// split_http_url ensures by lowering the host first; a zone suffix with "%" is refused.
bool is_ipv6_literal(std::string_view address) {
  if (address.find(':') == std::string_view::npos) return false;
  for (char c : address) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ':' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// 1..65535 written as plain digits, else 0.
int strict_port(std::string_view t) {
  // Five digits are enough for 65535. Leading zeros within that length pass, so "00080" is 80,
  // while read_port turns 99999 into 0.
  if (t.empty() || t.size() > 5) return 0;
  for (char c : t) {
    if (c < '0' || c > '9') return 0;
  }
  const int port = read_port(t);
  return port >= 1 ? port : 0;
}

}  // namespace

std::optional<HttpUrl> split_http_url(std::string_view url) {
  HttpUrl parts;
  std::size_t start = 0;
  if (starts_with_ignore_case(url, "http://")) {
    start = 7;
  } else if (starts_with_ignore_case(url, "https://")) {
    start = 8;
    parts.secure = true;
  } else {
    return std::nullopt;
  }
  for (char c : url) {
    // Where char is signed, bytes from 0x80 up would be negative without this cast and count as
    // control bytes.
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b == 0x7F) return std::nullopt;
  }
  // Without a delimiter authority_end is npos, and substr clips the length to the end of the URL.
  // Cutting here first keeps an "@" or ":" in the path or query out of the searches below.
  const std::size_t authority_end = url.find_first_of("/?#", start);
  std::string_view authority = url.substr(start, authority_end - start);
  std::string_view rest = authority_end == std::string_view::npos ? std::string_view() : url.substr(authority_end);

  // The last "@" separates, so "a@b@host" has the user info "a@b".
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    parts.user_info = Text(authority.substr(0, at));
    authority.remove_prefix(at + 1);
  }
  std::string_view port;
  bool has_port = false;
  if (!authority.empty() && authority.front() == '[') {
    // For "[::1]:8080" close is 4: the host is "[::1]", the 3 characters inside are checked, and
    // ":8080" is left for the port.
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    parts.host = to_lower(authority.substr(0, close + 1));
    if (!is_ipv6_literal(std::string_view(parts.host).substr(1, close - 1))) return std::nullopt;
    const std::string_view behind = authority.substr(close + 1);
    if (!behind.empty()) {
      if (behind.front() != ':') return std::nullopt;
      has_port = true;
      port = behind.substr(1);
    }
  } else {
    const std::size_t colon = authority.find(':');
    parts.host = to_lower(authority.substr(0, colon));
    if (colon != std::string_view::npos) {
      has_port = true;
      port = authority.substr(colon + 1);
    }
  }
  if (parts.host.empty()) return std::nullopt;
  parts.port = has_port ? strict_port(port) : (parts.secure ? 443 : 80);
  if (parts.port == 0) return std::nullopt;

  rest = rest.substr(0, rest.find('#'));
  // Built by appending: GCC 12 warns (-Wrestrict, a known false alarm) on
  // "/" + Text(rest) and on assigning "/" in a Release build.
  if (rest.empty() || rest.front() != '/') parts.path.push_back('/');
  parts.path += rest;
  return parts;
}

Text text_between(std::string_view text, std::string_view start_delimiter, std::string_view end_delimiter,
                  int start_pos, bool ignore_case) {
  const Text start = replace_all(start_delimiter, kQuoteMarker, "\"");
  const Text end = replace_all(end_delimiter, kQuoteMarker, "\"");
  if (start.empty() || end.empty()) return {};

  int p = find(text, start, start_pos, ignore_case);
  if (p == -1) return {};
  // The end delimiter is searched behind the whole start delimiter, so both may be the same text.
  // In "a[bc]" with "[" and "]", p moves from 2 to 3, q is 5, and the 2 characters from 3 on are
  // "bc".
  p += length_of(start);
  const int q = find(text, end, p, ignore_case);
  if (q == -1) return {};
  return middle(text, p, q - p);
}

Text header_value(std::string_view text) {
  const int a = find(text, ":");
  if (a == -1) return {};
  return trim(right(text, length_of(text) - a));
}

Text url_host(std::string_view url, bool main_domain, bool keep_port, std::optional<int> suffix_dots) {
  Text v = to_lower(url);
  v = suffix_dots ? host_by_counting(std::move(v), main_domain, *suffix_dots) : host_by_path(std::move(v), main_domain);
  if (!keep_port) {
    const int colon = find(v, ":");
    if (colon != -1) v = left(v, colon - 1);
  }
  return v;
}

int url_port(std::string_view url) {
  const Text host_and_port = url_host(url, false, true);
  const int a = find_last(host_and_port, ":");
  // A colon with no digit behind it gives 0, not the scheme's default port.
  if (a != -1) return read_port(right(host_and_port, length_of(host_and_port) - a));
  return left(to_lower(url), 5) == "https" ? 443 : 80;
}

Text url_path(std::string_view url) {
  const Text host = url_host(url);
  const int a = host.empty() ? -1 : find(url, host, 1, true);
  const int b = find(url, "/", a, true);
  if (b <= 0) return "/";
  return right(url, length_of(url) - b + 1);
}

bool is_web_address(std::string_view url) {
  return starts_with_ignore_case(url, "http://") || starts_with_ignore_case(url, "https://");
}

namespace {

// Where "user:password@" lies in a URL of any scheme: from the start of the
// authority up to and with the "@". Nothing when there is none.
std::optional<std::pair<std::size_t, std::size_t>> user_info_span(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  const std::size_t authority = scheme_end + 3;
  const std::size_t authority_end = std::min(url.find_first_of("/?#", authority), url.size());
  const std::size_t at = url.substr(0, authority_end).rfind('@');
  // An "@" in front of the scheme separator is no user info.
  if (at == std::string_view::npos || at < authority) return std::nullopt;
  return std::pair(authority, at + 1);
}

}  // namespace

Text url_user_info(std::string_view url) {
  const auto span = user_info_span(url);
  return span ? Text(url.substr(span->first, span->second - 1 - span->first)) : Text();
}

Text url_password(std::string_view url) {
  const Text user_info = url_user_info(url);
  // The first colon separates, so a password may hold colons itself: "u:p:q" gives "p:q".
  const std::size_t colon = user_info.find(':');
  return colon == Text::npos ? Text() : user_info.substr(colon + 1);
}

Text url_without_user_info(std::string_view url) {
  const auto span = user_info_span(url);
  return span ? Text(url.substr(0, span->first)) + Text(url.substr(span->second)) : Text(url);
}

Text url_for_logs(std::string_view url) {
  if (!is_web_address(url)) {
    // A path, a script or a whole data: body: only the scheme is shown.
    const std::size_t colon = url.find(':');
    return colon == std::string_view::npos ? Text("(no scheme)")
                                           : Text(url.substr(0, std::min<std::size_t>(colon, 16))) + ":...";
  }
  Text shown = url_without_user_info(url);
  const std::size_t fragment = shown.find('#');
  if (fragment != Text::npos) shown.resize(fragment);
  const std::size_t query = shown.find('?');
  if (query != Text::npos) shown.replace(query, Text::npos, "?...");
  return shown;
}

}  // namespace lirova
