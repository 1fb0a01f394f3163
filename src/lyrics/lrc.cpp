#include "lyrics/lrc.h"

#include <algorithm>
#include <optional>

namespace lirova {
namespace {

// Long enough for any song, short enough that the sums never overflow.
constexpr std::size_t kMaxMinuteDigits = 5;
constexpr std::size_t kMaxOffsetDigits = 9;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::optional<std::int64_t> digits_value(std::string_view digits, std::size_t max_digits) {
  if (digits.empty() || digits.size() > max_digits) return std::nullopt;
  std::int64_t value = 0;
  for (char c : digits) {
    if (!is_digit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The inside of a time stamp, "mm:ss" with an optional fraction, in ms.
std::optional<std::int64_t> stamp_ms(std::string_view inside) {
  const std::size_t colon = inside.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto minutes = digits_value(inside.substr(0, colon), kMaxMinuteDigits);
  std::string_view rest = inside.substr(colon + 1);
  const std::size_t dot = rest.find_first_of(".:");
  const auto seconds = digits_value(rest.substr(0, dot), 2);
  if (!minutes || !seconds || *seconds > 59) return std::nullopt;
  std::int64_t ms = (*minutes * 60 + *seconds) * 1000;
  if (dot != std::string_view::npos) {
    const std::string_view fraction = rest.substr(dot + 1);
    const auto value = digits_value(fraction, 3);
    if (!value) return std::nullopt;
    static constexpr std::int64_t kScale[] = {0, 100, 10, 1};
    ms += *value * kScale[fraction.size()];
  }
  return ms;
}

// "[offset:+500]" without the brackets: the shift in ms.
std::optional<std::int64_t> offset_ms(std::string_view inside) {
  constexpr std::string_view kName = "offset:";
  if (inside.size() <= kName.size() || !starts_with_ignore_case(inside, kName)) return std::nullopt;
  std::string_view value = inside.substr(kName.size());
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  bool negative = false;
  if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
    negative = value.front() == '-';
    value.remove_prefix(1);
  }
  const auto ms = digits_value(value, kMaxOffsetDigits);
  if (!ms) return std::nullopt;
  return negative ? -*ms : *ms;
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// At most max bytes of text, ending where a character ends.
std::string_view cut_at_character(std::string_view text, std::size_t max) {
  if (text.size() <= max) return text;
  std::size_t end = 0;
  while (end < text.size()) {
    const std::size_t next = end + gbk_char_length(text, end);
    if (next > max) break;
    end = next;
  }
  return text.substr(0, end);
}

// The whole lines within the first kMaxLrcBytesRead bytes.
std::string_view readable_part(std::string_view lrc) {
  if (lrc.size() <= kMaxLrcBytesRead) return lrc;
  const std::size_t last_end = lrc.find_last_of("\r\n", kMaxLrcBytesRead - 1);
  return last_end == std::string_view::npos ? std::string_view() : lrc.substr(0, last_end + 1);
}

// Takes the next line off text, without its line end.
std::string_view next_line(std::string_view& text) {
  // Two memchr scans, the second only as far as the first went: a search for
  // either byte at once would test each byte against both.
  const std::size_t line_feed = text.find('\n');
  const std::size_t end = std::min(line_feed, text.substr(0, line_feed).find('\r'));
  const std::string_view line = text.substr(0, end);
  if (end == std::string_view::npos) {
    text = {};
  } else {
    const std::size_t skip = text.compare(end, 2, "\r\n") == 0 ? 2 : 1;
    text.remove_prefix(end + skip);
  }
  return line;
}

}  // namespace

Lyrics parse_lrc(std::string_view lrc) {
  Lyrics lyrics;
  std::int64_t offset = 0;
  std::size_t text_bytes = 0;
  std::vector<std::int64_t> stamps;
  for (std::string_view rest = readable_part(lrc); !rest.empty();) {
    std::string_view line = trim_blanks(next_line(rest));
    // Tags are read only from the start of the line, where no double-byte
    // character can lend a trail byte that looks like a bracket.
    stamps.clear();
    while (!line.empty() && line.front() == '[') {
      const std::size_t close = line.find(']');
      if (close == std::string_view::npos) break;
      const std::string_view inside = line.substr(1, close - 1);
      if (const auto ms = stamp_ms(inside)) {
        if (stamps.size() < kMaxStampsPerLine) stamps.push_back(*ms);
      } else if (const auto shift = offset_ms(inside); shift && stamps.empty()) {
        offset = *shift;
      } else {
        break;  // another tag ends the stamps; what follows is text
      }
      line.remove_prefix(close + 1);
    }
    if (stamps.empty()) continue;
    const std::string_view text = cut_at_character(trim_blanks(line), kMaxLyricTextBytes);
    if (lyrics.lines.size() + stamps.size() > kMaxLyricLines || text_bytes + text.size() > kMaxLyricsTextBytes) break;
    text_bytes += text.size();
    lyrics.texts.emplace_back(text);
    for (std::int64_t ms : stamps) lyrics.lines.push_back({ms, lyrics.texts.size() - 1});
  }
  for (LyricLine& line : lyrics.lines) line.time_ms = std::max<std::int64_t>(0, line.time_ms - offset);
  std::stable_sort(lyrics.lines.begin(), lyrics.lines.end(),
                   [](const LyricLine& a, const LyricLine& b) { return a.time_ms < b.time_ms; });
  return lyrics;
}

std::string_view lyric_text(const Lyrics& lyrics, std::size_t index) {
  if (index >= lyrics.lines.size() || lyrics.lines[index].text >= lyrics.texts.size()) return {};
  return lyrics.texts[lyrics.lines[index].text];
}

int current_lyric_line(const Lyrics& lyrics, std::int64_t position_ms) {
  const auto after = std::upper_bound(lyrics.lines.begin(), lyrics.lines.end(), position_ms,
                                      [](std::int64_t ms, const LyricLine& line) { return ms < line.time_ms; });
  return static_cast<int>(after - lyrics.lines.begin()) - 1;
}

}  // namespace lirova
