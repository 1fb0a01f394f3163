#include "http/url.h"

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

}  // namespace

Text text_between(std::string_view text, std::string_view start_delimiter, std::string_view end_delimiter,
                  int start_pos, bool ignore_case) {
  const Text start = replace_all(start_delimiter, kQuoteMarker, "\"");
  const Text end = replace_all(end_delimiter, kQuoteMarker, "\"");
  if (start.empty() || end.empty()) return {};

  int p = find(text, start, start_pos, ignore_case);
  if (p == -1) return {};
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

}  // namespace lirova
