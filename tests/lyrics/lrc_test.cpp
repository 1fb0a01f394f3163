/*
 * Checks that LRC text becomes a time-sorted list of lines and that a playback position finds its
 * line in it. Parsed lyrics keep lines and texts apart: a line holds a time and an index into the
 * texts, so lines from one stamped line can share a text. The first table compares times and
 * words, the second compares sizes against the parser's limits, and the last test looks up
 * positions.
 */
#include "lyrics/lrc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace lirova {
namespace {

using Expected = std::vector<std::pair<std::int64_t, std::string>>;

// Resolves each line's text index through lyric_text, so the tables can be written as plain pairs
// of milliseconds and words, whether or not lines share a text.
Expected lines_of(const Lyrics& lyrics) {
  Expected out;
  for (std::size_t i = 0; i < lyrics.lines.size(); ++i)
    out.emplace_back(lyrics.lines[i].time_ms, std::string(lyric_text(lyrics, i)));
  return out;
}

struct LrcCase {
  const char* name;
  std::string lrc;
  Expected lines;
};

TEST(ParseLrc, Cases) {
  const std::string rain = gbk("下雨天");
  // Trail bytes of these characters are '[' and ']' (0x5B, 0x5D): they must
  // not be taken for tag brackets.
  const std::string brackets = "\x81\x5b\x81\x5d";
  // Expected lines stand in time order, not file order. A fraction is read by its digits: .5 is
  // 500 ms, .05 is 50 ms and .005 is 5 ms, and a colon may stand for the point, so [00:01:20] is
  // 1200. An offset is subtracted: +500 turns 2000 into 1500, while 200 would become -300 and is
  // held at 0; -250 turns 2000 into 2250.
  const LrcCase cases[] = {
      {"one stamp per line", "[00:01.50]one\n[00:03.25]two\n", {{1500, "one"}, {3250, "two"}}},
      {"fraction precision",
       "[00:01]a\n[00:01.5]b\n[00:01.05]c\n[00:01.005]d\n[00:01:20]e",
       {{1000, "a"}, {1005, "d"}, {1050, "c"}, {1200, "e"}, {1500, "b"}}},
      {"several stamps on one line",
       "[00:10.00][00:02.00][01:00.00]chorus\n[00:05.00]verse",
       {{2000, "chorus"}, {5000, "verse"}, {10000, "chorus"}, {60000, "chorus"}}},
      {"positive offset comes earlier", "[offset:+500]\n[00:02.00]a\n[00:00.20]b", {{0, "b"}, {1500, "a"}}},
      {"negative offset comes later, wherever the tag is", "[00:02.00]a\n[offset:-250]", {{2250, "a"}}},
      {"unsorted lines are sorted, equal times keep file order",
       "[00:09.00]c\n[00:01.00]a\n[00:05.00]b1\n[00:05.00]b2",
       {{1000, "a"}, {5000, "b1"}, {5000, "b2"}, {9000, "c"}}},
      {"metadata tags and plain lines are left out",
       "[ti:Song]\n[ar:Singer]\nno stamp here\n\n[00:01.00]sung",
       {{1000, "sung"}}},
      {"malformed stamps are left out",
       "[0a:01.00]x\n[00:61.00]x\n[00:01.0000]x\n[00:01.00x\n[:01.00]x\n[00:]x\n[00:02.00]ok",
       {{2000, "ok"}}},
      {"a tag after the stamps is text", "[00:01.00][xx]text", {{1000, "[xx]text"}}},
      {"empty text is a pause", "[00:01.00]\n[00:02.00]  \n", {{1000, ""}, {2000, ""}}},
      {"CR LF and CR line ends, blanks trimmed",
       "  [00:01.00] a \r\n[00:02.00]b\r[00:03.00]c",
       {{1000, "a"}, {2000, "b"}, {3000, "c"}}},
      {"GBK text with bracket trail bytes",
       "[00:01.00]" + rain + brackets + "\n[00:02.00]" + brackets,
       {{1000, rain + brackets}, {2000, brackets}}},
      {"no stamps at all", "just some words\nand more", {}},
      {"empty text", "", {}},
  };
  for (const LrcCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lines_of(parse_lrc(c.lrc)), c.lines);
  }
}

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// What a hostile lyrics text makes is bounded, and the lines of one stamped
// line share its text.
TEST(ParseLrc, HostileTextsStayWithinTheBounds) {
  const std::string rain = gbk("下雨天");
  struct Bounded {
    const char* name;
    std::string lrc;
    std::size_t lines;
    std::size_t texts;
    std::size_t longest_text;
  };
  // Sizes are written with the parser's own constants, so the cases follow when a limit changes.
  // In the double-byte case the limit is even and one single byte comes first, so whole characters
  // fill at most the limit minus one. In the last case, blank lines of 1024 bytes use up all the
  // bytes that are read, and the stamp after them yields nothing.
  const Bounded cases[] = {
      // The audit's lyric: 20,000 stamps before 100 KB of text on one line.
      {"stamps on one line", repeated("[00:01.00]", 20000) + repeated("la", 50000), kMaxStampsPerLine, 1,
       kMaxLyricTextBytes},
      // Cut where a character ends: one byte, then two-byte characters.
      {"a long line of double-byte text", "[00:01.00]a" + repeated(rain, 1000), 1, 1, kMaxLyricTextBytes - 1},
      {"more lines than shown", repeated("[00:01.00]x\n", kMaxLyricLines + 500), kMaxLyricLines, kMaxLyricLines, 1},
      {"more text than kept", repeated("[00:01.00]" + repeated("y", kMaxLyricTextBytes) + "\n", 400),
       kMaxLyricsTextBytes / kMaxLyricTextBytes, kMaxLyricsTextBytes / kMaxLyricTextBytes, kMaxLyricTextBytes},
      {"stamps past the first mebibyte are not read",
       repeated(std::string(1023, ' ') + "\n", kMaxLrcBytesRead / 1024) + "[00:01.00]late", 0, 0, 0},
  };
  for (const Bounded& c : cases) {
    SCOPED_TRACE(c.name);
    const Lyrics lyrics = parse_lrc(c.lrc);
    EXPECT_EQ(lyrics.lines.size(), c.lines);
    EXPECT_EQ(lyrics.texts.size(), c.texts);
    // Stays 0 when there are no texts, which is what the last case expects.
    std::size_t longest = 0;
    for (const Text& text : lyrics.texts) longest = std::max(longest, text.size());
    EXPECT_EQ(longest, c.longest_text);
    // Each line's index must point into texts, even where lines or texts were cut off by a limit.
    for (const LyricLine& line : lyrics.lines) ASSERT_LT(line.text, lyrics.texts.size());
  }
  // Cut between characters, never inside one.
  const Lyrics cut = parse_lrc("[00:01.00]a" + repeated(rain, 1000));
  // The "a" plus limit - 2 bytes of two-byte characters gives limit - 1 bytes in all; one byte
  // more would split a character.
  EXPECT_EQ(cut.texts[0], "a" + repeated(rain, 1000).substr(0, kMaxLyricTextBytes - 2));
}

TEST(CurrentLyricLine, FollowsThePosition) {
  const Lyrics lyrics = parse_lrc("[00:01.00]a\n[00:03.00]b\n[00:03.00]c\n[00:05.00]d");
  // Before the first stamp the answer is -1, and after the last stamp the last line stays. At 3000
  // two lines share the time and the later one, index 2, wins.
  const std::pair<std::int64_t, int> cases[] = {{0, -1},   {999, -1}, {1000, 0}, {2999, 0},
                                                {3000, 2}, {4000, 2}, {5000, 3}, {999999, 3}};
  for (const auto& [position, line] : cases) EXPECT_EQ(current_lyric_line(lyrics, position), line) << position;
  EXPECT_EQ(current_lyric_line(Lyrics{}, 1000), -1);
}

}  // namespace
}  // namespace lirova
