// Cookie merging and repeated-item removal. Input: pieces cut at byte 0x01 -
// old cookie text, new cookie text, and a separator for unique_items.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "http/cookies.h"
#include "text/text.h"

namespace {

using lirova::Text;

// The size is compared first because the unsigned subtraction would wrap around for a text shorter
// than the tail.
bool ends_with(const Text& text, const Text& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // There is at least one piece even for empty input, so parts[0] needs no check; the other two
  // have defaults.
  const std::vector<std::string> parts = lirova::fuzz::pieces(data, size, '\x01');
  Text old_cookies = parts[0];
  Text new_cookies = parts.size() > 1 ? parts[1] : Text();
  const Text separator = parts.size() > 2 ? parts[2] : Text("; ");

  // Both arguments are changed by the call: the old text must end up equal to the result, and the
  // new text must have lost its spaces.
  const Text merged = lirova::merge_cookies(old_cookies, new_cookies);
  FUZZ_CHECK(merged == old_cookies);
  FUZZ_CHECK(new_cookies.find(' ') == Text::npos);
  if (!merged.empty()) {
    for (const Text& item : lirova::split(merged, "; ")) {
      FUZZ_CHECK(!item.empty());
      FUZZ_CHECK(!ends_with(item, "=deleted"));
      FUZZ_CHECK(item.find(' ') == Text::npos);
    }
  }

  const Text unique = lirova::unique_items(parts[0], separator);
  FUZZ_CHECK(unique.size() <= parts[0].size());
  if (separator == "; ") {
    std::vector<Text> seen;
    for (const Text& piece : lirova::split(unique, separator)) {
      // Each piece is looked up among those before it, so -1 means it has not occurred yet.
      FUZZ_CHECK(lirova::item_index(seen, piece) == -1);
      seen.push_back(piece);
    }
  }
  return 0;
}
