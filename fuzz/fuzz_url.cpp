// URL and header utilities. Input: pieces cut at byte 0x01 - the URL (also
// the text for text_between and header_value), start delimiter, end
// delimiter, and two control bytes: a signed suffix_dots count, then the
// switches and the start position.
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_check.h"
#include "http/url.h"
#include "text/text.h"

namespace {

using lirova::Text;

bool is_substring(const Text& part, const Text& whole) { return whole.find(part) != Text::npos; }

void check_url(const Text& url, bool main_domain, std::optional<int> suffix_dots) {
  const Text host = lirova::url_host(url, main_domain, false, suffix_dots);
  FUZZ_CHECK(host.find(':') == Text::npos);
  const Text with_port = lirova::url_host(url, main_domain, true, suffix_dots);
  FUZZ_CHECK(with_port.size() >= host.size());

  const int port = lirova::url_port(url);
  FUZZ_CHECK(port >= 0 && port <= 65535);

  const Text path = lirova::url_path(url);
  FUZZ_CHECK(!path.empty() && path.front() == '/');
  FUZZ_CHECK(path == "/" || is_substring(path, url));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> parts = lirova::fuzz::pieces(data, size, '\x01');
  std::uint8_t switches = 0;
  int suffix_dots = 0;
  if (parts.size() > 3 && parts[3].size() >= 2) {
    suffix_dots = static_cast<std::int8_t>(parts[3][0]);
    switches = static_cast<std::uint8_t>(parts[3][1]);
    // Large and negative counts too.
    if (switches & 0x80) suffix_dots *= 1 << 24;
  }
  const Text& url = parts[0];

  check_url(url, false, std::nullopt);
  check_url(url, true, std::nullopt);
  check_url(url, (switches & 1) != 0, suffix_dots);

  const Text value = lirova::header_value(url);
  FUZZ_CHECK(is_substring(value, url));

  const Text start = parts.size() > 1 ? parts[1] : Text("User-Agent:");
  const Text end = parts.size() > 2 ? parts[2] : Text("\r\n");
  const int start_pos = static_cast<int>((switches >> 2) & 0x1F) - 8;
  const Text between = lirova::text_between(url, start, end, start_pos, (switches & 2) != 0);
  FUZZ_CHECK(is_substring(between, url));
  return 0;
}
