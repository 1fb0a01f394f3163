#include "http/cookies.h"

#include <cstddef>
#include <unordered_set>
#include <utility>

namespace lirova {
namespace {

constexpr std::string_view kDeletedSuffix = "=deleted";

// Drops ASCII spaces and full-width spaces (A1 A1). Walks whole characters,
// so the trail byte A1 of one character followed by a lead byte A1 is not
// mistaken for a full-width space; a space is never a trail byte.
Text without_spaces(std::string_view t) {
  Text out;
  out.reserve(t.size());
  for (std::size_t i = 0; i < t.size();) {
    const std::size_t length = gbk_char_length(t, i);
    const std::string_view character = t.substr(i, length);
    if (character != " " && character != "\xA1\xA1") out.append(character);
    i += length;
  }
  return out;
}

bool is_deleted(std::string_view item) {
  return item.size() >= kDeletedSuffix.size() && item.substr(item.size() - kDeletedSuffix.size()) == kDeletedSuffix;
}

// The items of a cookie text; empty pieces from ";;" or a trailing ";" are
// dropped so that the merged text never holds an empty item.
std::vector<Text> cookie_items(std::string_view cookies) {
  std::vector<Text> items;
  for (Text& piece : split(cookies, ";")) {
    if (!piece.empty()) items.push_back(std::move(piece));
  }
  return items;
}

}  // namespace

Text merge_cookies(Text& old_cookies, Text& new_cookies) {
  old_cookies = without_spaces(old_cookies);
  new_cookies = without_spaces(new_cookies);

  std::vector<Text> merged = cookie_items(new_cookies);
  std::unordered_set<Text> names;
  for (const Text& item : merged) names.insert(cookie_name(item));
  // The new side wins; of several old items with one name only the first is taken.
  for (Text& item : cookie_items(old_cookies)) {
    if (names.insert(cookie_name(item)).second) merged.push_back(std::move(item));
  }

  Text result;
  for (const Text& item : merged) {
    if (is_deleted(item)) continue;
    result += item;
    result += "; ";
  }
  if (!result.empty()) result.resize(result.size() - 2);
  old_cookies = unique_items(result, "; ");
  return old_cookies;
}

Text cookie_name(std::string_view item) {
  const int equals = find(item, "=");
  return equals == -1 ? trim(item) : trim(left(item, equals - 1));
}

bool cookie_name_present(const std::vector<Text>& list, std::string_view name) {
  for (const Text& item : list) {
    if (cookie_name(item) == name) return true;
  }
  return false;
}

Text unique_items(std::string_view text, std::string_view separator) {
  std::unordered_set<std::string_view> seen;
  Text result;
  const std::vector<Text> pieces = split(text, separator);
  for (const Text& piece : pieces) {
    if (!seen.insert(piece).second) continue;
    result += piece;
    result += separator;
  }
  result.resize(result.size() - separator.size());
  return result;
}

int item_index(const std::vector<Text>& list, std::string_view item) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i] == item) return static_cast<int>(i + 1);
  }
  return -1;
}

}  // namespace lirova
