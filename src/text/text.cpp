/*
 * Searches, cuts and rewrites byte strings without keeping any state. Callers' 1-based positions
 * become 0-based indexes on entry, and results are shifted back by one on return. The case-blind
 * find, replace and prefix test share matches_at, which relies on them to check the bounds first.
 * to_lower and trim instead advance by gbk_char_length, which is at least 1, so their loops end.
 */
#include "text/text.h"

#include <algorithm>
#include <cstddef>

namespace lirova {

bool is_gbk_lead_byte(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
bool is_gbk_trail_byte(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

// Needs i < t.size(), as the first byte is read unchecked. Digits lie below the lowest trail byte
// 0x40, so the two-byte and four-byte forms cannot be confused: 81 30 81 30 gives 4, while the
// same bytes cut after the third give 1.
std::size_t gbk_char_length(std::string_view t, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(t[i + k]); };
  const auto is_digit = [](unsigned char b) { return b >= 0x30 && b <= 0x39; };
  if (!is_gbk_lead_byte(at(0)) || i + 1 >= t.size()) return 1;
  if (is_gbk_trail_byte(at(1))) return 2;
  if (i + 3 < t.size() && is_digit(at(1)) && is_gbk_lead_byte(at(2)) && is_digit(at(3))) return 4;
  return 1;
}

namespace {

unsigned char fold(unsigned char b) { return (b >= 'A' && b <= 'Z') ? static_cast<unsigned char>(b + 32) : b; }

// The caller makes sure that at + p.size() does not pass the end of t; the folding loop does not
// check.
bool matches_at(std::string_view t, std::size_t at, std::string_view p, bool ignore_case) {
  if (!ignore_case) return t.compare(at, p.size(), p) == 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (fold(static_cast<unsigned char>(t[at + i])) != fold(static_cast<unsigned char>(p[i]))) return false;
  }
  return true;
}

bool is_space_at(std::string_view t, std::size_t i, std::size_t len) {
  if (len == 1) return t[i] == ' ';
  return len == 2 && static_cast<unsigned char>(t[i]) == 0xA1 && static_cast<unsigned char>(t[i + 1]) == 0xA1;
}

}  // namespace

int find(std::string_view t, std::string_view p, int start, bool ignore_case) {
  if (start < 1) start = 1;
  const std::size_t from = static_cast<std::size_t>(start - 1);
  // The first test keeps the unsigned subtraction from wrapping. With "abc" and an empty pattern,
  // start 4 returns 4 and start 5 returns -1.
  if (from > t.size() || p.size() > t.size() - from) return -1;
  if (!ignore_case) {
    const std::size_t at = t.find(p, from);
    return at == std::string_view::npos ? -1 : static_cast<int>(at + 1);
  }
  for (std::size_t at = from; at + p.size() <= t.size(); ++at) {
    if (matches_at(t, at, p, true)) return static_cast<int>(at + 1);
  }
  return -1;
}

int find_last(std::string_view t, std::string_view p) {
  const std::size_t at = t.rfind(p);
  return at == std::string_view::npos ? -1 : static_cast<int>(at + 1);
}

int find_last_before(std::string_view t, std::string_view p, int pos) {
  if (pos < 1 || p.size() > t.size()) return -1;
  // Begins strictly before pos, i.e. at 0-based index at most pos - 2.
  if (pos < 2) return -1;
  // The size check above keeps this subtraction from wrapping. For "abcabc", "abc" and pos 4 the
  // limit is min(2, 3) = 2, so the match at index 3 is passed over and 1 is returned.
  const std::size_t limit = std::min(static_cast<std::size_t>(pos - 2), t.size() - p.size());
  const std::size_t at = t.rfind(p, limit);
  return at == std::string_view::npos ? -1 : static_cast<int>(at + 1);
}

Text left(std::string_view t, int n) {
  if (n <= 0) return {};
  return Text(t.substr(0, static_cast<std::size_t>(n)));
}

Text right(std::string_view t, int n) {
  if (n <= 0) return {};
  const std::size_t k = std::min(static_cast<std::size_t>(n), t.size());
  return Text(t.substr(t.size() - k));
}

Text middle(std::string_view t, int pos, int n) {
  if (n <= 0 || t.empty()) return {};
  // Raising pos does not shorten n: middle("abc", 0, 2) gives "ab".
  if (pos < 1) pos = 1;
  const std::size_t from = static_cast<std::size_t>(pos - 1);
  // substr throws when it starts beyond the end, so such positions return early.
  if (from >= t.size()) return {};
  return Text(t.substr(from, static_cast<std::size_t>(n)));
}

Text to_lower(std::string_view t) {
  Text out(t);
  for (std::size_t i = 0; i < out.size();) {
    const std::size_t len = gbk_char_length(out, i);
    if (len == 1) out[i] = static_cast<char>(fold(static_cast<unsigned char>(out[i])));
    i += len;
  }
  return out;
}

// Walks forward only, because lead and trail byte ranges overlap and a character's start cannot be
// told from its last byte. For "  a b " begin stops at 2 and end at 5, giving "a b"; for spaces
// alone end stays 0.
Text trim(std::string_view t) {
  std::size_t begin = 0;
  std::size_t end = 0;  // one past the last character that is not a space
  bool leading = true;
  for (std::size_t i = 0; i < t.size();) {
    const std::size_t len = gbk_char_length(t, i);
    const bool space = is_space_at(t, i, len);
    if (leading && space) {
      begin = i + len;
    } else if (!space) {
      leading = false;
      end = i + len;
    }
    i += len;
  }
  if (end <= begin) return {};
  return Text(t.substr(begin, end - begin));
}

std::vector<Text> split(std::string_view t, std::string_view sep) {
  std::vector<Text> pieces;
  if (sep.empty()) {
    pieces.emplace_back(t);
    return pieces;
  }
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = t.find(sep, from);
    if (at == std::string_view::npos) {
      pieces.emplace_back(t.substr(from));
      return pieces;
    }
    // A separator at the very end leaves from at t.size(), so "a,b," gives "a", "b" and an empty
    // piece.
    pieces.emplace_back(t.substr(from, at - from));
    from = at + sep.size();
  }
}

Text replace_all(std::string_view t, std::string_view from, std::string_view to) {
  // An empty pattern would match at pos without moving it, and the loop would never end.
  if (from.empty()) return Text(t);
  Text out;
  out.reserve(t.size());
  std::size_t pos = 0;
  for (;;) {
    const std::size_t at = t.find(from, pos);
    if (at == std::string_view::npos) break;
    out.append(t.substr(pos, at - pos));
    out.append(to);
    // Continues after the match in t, so inserted text is not searched again: "a" to "aa" turns
    // "aba" into "aabaa".
    pos = at + from.size();
  }
  out.append(t.substr(pos));
  return out;
}

Text replace_all_ignore_case(std::string_view t, std::string_view from, std::string_view to) {
  if (from.empty()) return Text(t);
  Text out;
  out.reserve(t.size());
  std::size_t pos = 0;
  while (pos < t.size()) {
    if (pos + from.size() <= t.size() && matches_at(t, pos, from, true)) {
      out.append(to);
      pos += from.size();
    } else {
      out.push_back(t[pos]);
      ++pos;
    }
  }
  return out;
}

bool starts_with_ignore_case(std::string_view t, std::string_view prefix) {
  return t.size() >= prefix.size() && matches_at(t, 0, prefix, true);
}

Text decimal(long long n) { return std::to_string(n); }

}  // namespace lirova
