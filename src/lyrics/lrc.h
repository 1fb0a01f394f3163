// LRC lyrics: lines of text with [mm:ss.xx] time stamps, as the aggregator
// sends them with each song. Pure: bytes in, values out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace lirova {

// What one lyrics text can produce at most, whatever a peer sends. Real
// lyrics stay far below: a few kilobytes, a hundred or two lines, a chorus
// stamped a handful of times, lines of a few dozen characters.
inline constexpr std::size_t kMaxLrcBytesRead = 1024 * 1024;    // the rest is not read
inline constexpr std::size_t kMaxLyricLines = 5000;             // lines out
inline constexpr std::size_t kMaxStampsPerLine = 100;           // further stamps of a line are left out
inline constexpr std::size_t kMaxLyricTextBytes = 1000;         // a line's text, cut at a character
inline constexpr std::size_t kMaxLyricsTextBytes = 256 * 1024;  // all texts together

struct LyricLine {
  std::int64_t time_ms = 0;  // when the line begins, offset applied, never below 0
  std::size_t text = 0;      // index into Lyrics::texts
};

struct Lyrics {
  // The text of each stamped line of the file once, however many stamps it
  // has; without its stamps, and empty for a pause.
  std::vector<Text> texts;
  // Sorted by time; lines with equal times keep the order of the file.
  std::vector<LyricLine> lines;
};

// Reads LRC text. A line may carry several stamps ([00:12.00][01:30.50]text)
// and then appears once per stamp, all sharing one text. Stamps are [m:ss],
// [m:ss.x], [m:ss.xx] or [m:ss.xxx] (a ':' before the fraction is taken as
// well). An [offset:±ms] tag moves every line earlier by ms. Lines without a
// stamp (other tags, plain text, broken stamps) are left out, so text without
// any stamp gives no lines. Lines end with LF, CR LF or CR. What goes past
// the bounds above is left out; reading stops at the first line that would
// pass the line or total text bound.
Lyrics parse_lrc(std::string_view lrc);

// The text of lyrics.lines[index]; empty when there is no such line.
std::string_view lyric_text(const Lyrics& lyrics, std::size_t index);

// The line sung at position_ms: the last one that has begun; -1 before the
// first line or when there are none.
int current_lyric_line(const Lyrics& lyrics, std::int64_t position_ms);

}  // namespace lirova
