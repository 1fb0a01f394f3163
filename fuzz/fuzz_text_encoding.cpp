// The URL encoder and the code-page conversions, with the round trips that
// must hold, and the search form built around a typed keyword. Input: any
// bytes, taken as GBK Text, as UTF-8 and as UTF-16LE.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "search/search_request.h"
#include "text/text.h"

namespace {

using lirova::Bytes;
using lirova::Text;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // lower-case digits are never written
}

// Undoes percent_encode; every escape must be "%" and two upper-case hex digits.
Text percent_decode(const Text& encoded) {
  Text out;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      out.push_back(encoded[i]);
      continue;
    }
    FUZZ_CHECK(i + 2 < encoded.size());
    const int high = hex_value(encoded[i + 1]);
    const int low = hex_value(encoded[i + 2]);
    FUZZ_CHECK(high >= 0 && low >= 0);
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return out;
}

bool is_kept(unsigned char b) {
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '-' || b == '.';
}

void check_percent_encode(const Text& text) {
  const Text utf8 = lirova::gbk_to_utf8(text);
  for (const bool keep : {false, true}) {
    for (const bool via_utf8 : {false, true}) {
      const Text encoded = lirova::percent_encode(text, keep, via_utf8);
      FUZZ_CHECK(lirova::fuzz::is_printable_ascii(encoded));
      if (text.empty()) {
        FUZZ_CHECK(encoded.empty());
        continue;
      }
      const Text& source = via_utf8 ? utf8 : text;
      FUZZ_CHECK(percent_decode(encoded) == source);
      if (!keep) FUZZ_CHECK(encoded.size() == 3 * source.size());
      for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '%') {
          i += 2;
        } else {
          FUZZ_CHECK(keep && is_kept(static_cast<unsigned char>(encoded[i])));
        }
      }
    }
  }
}

void check_wide(const Bytes& wide) {
  FUZZ_CHECK(wide.size() >= 2 && wide.size() % 2 == 0);
  FUZZ_CHECK(wide[wide.size() - 1] == 0 && wide[wide.size() - 2] == 0);
}

Text up_to_nul(const Text& text) { return text.substr(0, text.find('\0')); }

// Whatever is typed stays inside the "input" field of the form.
void check_search_form(const Text& keyword) {
  const lirova::SearchRequest request = lirova::compose_search_request(keyword, lirova::SearchState{}, "music.example",
                                                                       "http://music.example", "music.example");
  FUZZ_CHECK(lirova::fuzz::is_printable_ascii(request.body));
  const std::vector<Text> fields = lirova::split(request.body, "&");
  FUZZ_CHECK(fields.size() == 4);
  FUZZ_CHECK(fields[0] == "input=" + lirova::percent_encode(keyword, true, true));
  FUZZ_CHECK(request.headers.find("Content-Length: " + lirova::decimal(static_cast<long long>(request.body.size())) +
                                  "\r\n") != Text::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Text input(reinterpret_cast<const char*>(data), size);

  check_percent_encode(up_to_nul(input));
  check_search_form(up_to_nul(input));

  // Text in: the UTF-8 out is well-formed and agrees with the UTF-16 road.
  const Text utf8 = lirova::gbk_to_utf8(input);
  FUZZ_CHECK(lirova::is_valid_utf8(utf8));
  const Bytes wide = lirova::multibyte_to_utf16(input, lirova::kCodePageGb18030);
  check_wide(wide);
  FUZZ_CHECK(lirova::utf16_to_multibyte(wide, lirova::kCodePageUtf8) == utf8);
  FUZZ_CHECK(lirova::multibyte_to_utf16(input, lirova::kCodePageSystem) == wide);
  check_wide(lirova::multibyte_to_utf16(input, lirova::kCodePageGbk));

  // Text that the converter wrote itself survives a trip through UTF-8, and
  // so does well-formed UTF-8 through Text.
  const Text canonical = lirova::utf8_to_gbk(utf8);
  FUZZ_CHECK(lirova::utf8_to_gbk(lirova::gbk_to_utf8(canonical)) == canonical);
  if (lirova::is_valid_utf8(up_to_nul(input))) {
    FUZZ_CHECK(lirova::gbk_to_utf8(lirova::utf8_to_gbk(input)) == up_to_nul(input));
  }

  // UTF-8 in: well-formed UTF-8 survives UTF-16 unchanged.
  const Text as_utf8 = up_to_nul(input);
  const Bytes wide_utf8 = lirova::multibyte_to_utf16(input);
  check_wide(wide_utf8);
  if (lirova::is_valid_utf8(as_utf8)) {
    FUZZ_CHECK(lirova::utf16_to_multibyte(wide_utf8, lirova::kCodePageUtf8) == as_utf8);
  }
  FUZZ_CHECK(lirova::is_valid_utf8(lirova::gbk_to_utf8(lirova::utf8_to_gbk(input))));

  // UTF-16 in, lone surrogates and all: every code page copes.
  FUZZ_CHECK(lirova::is_valid_utf8(lirova::utf16_to_multibyte(input, lirova::kCodePageUtf8)));
  const Text gbk = lirova::utf16_to_multibyte(input, lirova::kCodePageGbk);
  FUZZ_CHECK(gbk.find('\0') == Text::npos);
  const Text text = lirova::utf16_to_multibyte(input, lirova::kCodePageGb18030);
  FUZZ_CHECK(text.find('\0') == Text::npos);
  FUZZ_CHECK(lirova::utf16_to_multibyte(input) == text);
  return 0;
}
