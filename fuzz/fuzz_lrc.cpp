// The LRC parser and the line for a position. Input: the lyrics text; or,
// when it starts with byte 0xFF, a count byte and a piece that is repeated
// (count + 1) * 64 times, up to 1.5 times the bound on all text, so that
// inputs of a few bytes reach the bounds on lines, stamps and text. (The
// bound on what is read, a mebibyte, is left to the unit test: reaching it
// on every such input would slow the run tenfold.)
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "lyrics/lrc.h"

namespace {

std::string lyrics_text(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (size < 2 || data[0] != 0xFF) return std::string(input);
  const std::string_view piece = input.substr(2);
  if (piece.empty()) return {};
  const std::size_t times = (std::size_t{data[1]} + 1) * 64;
  std::string text;
  for (std::size_t i = 0; i < times && text.size() < lirova::kMaxLyricsTextBytes * 3 / 2; ++i) text += piece;
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lirova;
  const Lyrics lyrics = parse_lrc(lyrics_text(data, size));

  FUZZ_CHECK(lyrics.lines.size() <= kMaxLyricLines);
  FUZZ_CHECK(lyrics.texts.size() <= lyrics.lines.size());
  std::size_t text_bytes = 0;
  for (const Text& text : lyrics.texts) {
    FUZZ_CHECK(text.size() <= kMaxLyricTextBytes);
    FUZZ_CHECK(text.find_first_of("\r\n") == Text::npos);
    text_bytes += text.size();
  }
  FUZZ_CHECK(text_bytes <= kMaxLyricsTextBytes);

  // Every text belongs to one stamped line of the file: its stamps are bounded.
  std::vector<std::size_t> uses(lyrics.texts.size());
  for (std::size_t i = 0; i < lyrics.lines.size(); ++i) {
    const LyricLine& line = lyrics.lines[i];
    FUZZ_CHECK(line.text < lyrics.texts.size());
    FUZZ_CHECK(++uses[line.text] <= kMaxStampsPerLine);
    FUZZ_CHECK(line.time_ms >= 0);
    FUZZ_CHECK(i == 0 || lyrics.lines[i - 1].time_ms <= line.time_ms);
    FUZZ_CHECK(lyric_text(lyrics, i).data() == lyrics.texts[line.text].data());
  }
  for (std::size_t n : uses) FUZZ_CHECK(n > 0);

  // The line for a position is the last that has begun.
  for (std::size_t i = 0; i < lyrics.lines.size(); ++i) {
    const int current = current_lyric_line(lyrics, lyrics.lines[i].time_ms);
    FUZZ_CHECK(current >= static_cast<int>(i));
    FUZZ_CHECK(lyrics.lines[static_cast<std::size_t>(current)].time_ms == lyrics.lines[i].time_ms);
  }
  if (!lyrics.lines.empty()) FUZZ_CHECK(current_lyric_line(lyrics, lyrics.lines.front().time_ms - 1) == -1);
  FUZZ_CHECK(lyric_text(lyrics, lyrics.lines.size()).empty());
  return 0;
}
