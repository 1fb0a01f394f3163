// LRC lyrics: lines of text with [mm:ss.xx] time stamps, as the aggregator
// sends them with each song. Pure: bytes in, values out.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace lirova {

struct LyricLine {
  std::int64_t time_ms = 0;  // when the line begins, offset applied, never below 0
  Text text;                 // without its stamps; may be empty (a pause)
};

struct Lyrics {
  // Sorted by time; lines with equal times keep the order of the file.
  std::vector<LyricLine> lines;
};

// Reads LRC text. A line may carry several stamps ([00:12.00][01:30.50]text)
// and then appears once per stamp. Stamps are [m:ss], [m:ss.x], [m:ss.xx] or
// [m:ss.xxx] (a ':' before the fraction is taken as well). An [offset:±ms]
// tag moves every line earlier by ms. Lines without a stamp (other tags,
// plain text, broken stamps) are left out, so text without any stamp gives
// no lines. Lines end with LF, CR LF or CR.
Lyrics parse_lrc(std::string_view lrc);

// The line sung at position_ms: the last one that has begun; -1 before the
// first line or when there are none.
int current_lyric_line(const Lyrics& lyrics, std::int64_t position_ms);

}  // namespace lirova
