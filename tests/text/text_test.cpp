#include "text/text.h"

#include <gtest/gtest.h>

namespace lirova {
namespace {

TEST(TextPrimitives, FindVariants) {
  EXPECT_EQ(find("abcabc", "c"), 3);
  EXPECT_EQ(find("abcabc", "c", 4), 6);
  EXPECT_EQ(find("abcabc", "c", -5), 3);
  EXPECT_EQ(find("abcabc", "x"), -1);
  EXPECT_EQ(find("abc", "c", 9), -1);
  EXPECT_EQ(find("abcABC", "Bc", 1, true), 2);
  EXPECT_EQ(find("abcABC", "Bc", 1, false), -1);
  EXPECT_EQ(find_last("a.b.c", "."), 4);
  EXPECT_EQ(find_last("abc", "."), -1);
  EXPECT_EQ(find_last_before("a.b.c", ".", 4), 2);
  EXPECT_EQ(find_last_before("a.b.c", ".", 5), 4);
  EXPECT_EQ(find_last_before("a.b.c", ".", 2), -1);
  EXPECT_EQ(find_last_before("a.b.c", ".", 0), -1);
  EXPECT_EQ(find_last_before("a.b.c", ".", 99), 4);
}

TEST(TextPrimitives, Slices) {
  EXPECT_EQ(left("abc", 2), "ab");
  EXPECT_EQ(left("abc", 0), "");
  EXPECT_EQ(left("abc", -1), "");
  EXPECT_EQ(left("abc", 9), "abc");
  EXPECT_EQ(right("abc", 2), "bc");
  EXPECT_EQ(right("abc", 9), "abc");
  EXPECT_EQ(right("abc", 0), "");
  EXPECT_EQ(middle("abcdef", 2, 3), "bcd");
  EXPECT_EQ(middle("abcdef", 5, 9), "ef");
  EXPECT_EQ(middle("abcdef", 9, 1), "");
  EXPECT_EQ(middle("abcdef", 2, 0), "");
}

TEST(TextPrimitives, LowerCaseKeepsDoubleByteCharacters) {
  // B0 41 is one GBK character whose trail byte is the letter A.
  const Text mixed = "AbC\xB0\x41Z";
  EXPECT_EQ(to_lower(mixed), "abc\xB0\x41z");
}

TEST(TextPrimitives, TrimTakesAsciiAndFullWidthSpaces) {
  EXPECT_EQ(trim("  a b  "), "a b");
  EXPECT_EQ(trim("\xA1\xA1 x \xA1\xA1"), "x");
  EXPECT_EQ(trim("\tx\r\n"), "\tx\r\n");
  EXPECT_EQ(trim("   "), "");
  EXPECT_EQ(trim(""), "");
  // A1 A1 straddling two characters is no space: B0 A1 is one character.
  EXPECT_EQ(trim("\xB0\xA1\xA1"), "\xB0\xA1\xA1");
  // A space is never a trail byte: behind a stray lead byte it is still a space.
  EXPECT_EQ(trim("\x81 x \x81 "), "\x81 x \x81");
}

// Four-byte GB18030 sequences (lead, digit, lead, digit) are one character:
// their digits are neither digits nor the start of a new character.
TEST(TextPrimitives, FourByteCharacters) {
  struct Case {
    const char* text;
    std::size_t at;
    std::size_t length;
  };
  const Case cases[] = {
      {"\x94\x39\xFC\x36", 0, 4},   // 😀
      {"a\x81\x30\x8A\x39", 1, 4},  // ñ
      {"\xD6\xD0", 0, 2},           // 中
      {"\x94\x39\xFC", 0, 1},       // cut short
      {"\x94\x39\x41\x36", 0, 1},   // no lead byte third
      {"\x81\x30", 0, 1},          {"9", 0, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(gbk_char_length(c.text, c.at), c.length) << c.text;

  const Text mixed = "A" + gbk("😀") + "B" + gbk("ñ") + "\xB0\x41Z";
  EXPECT_EQ(to_lower(mixed), "a" + gbk("😀") + "b" + gbk("ñ") + "\xB0\x41z");
  EXPECT_EQ(trim(gbk("　 아이유 😀　 ")), gbk("아이유 😀"));
  EXPECT_EQ(trim(" " + gbk("\u2060") + " "), gbk("\u2060"));
}

TEST(TextPrimitives, SplitKeepsEmptyPieces) {
  EXPECT_EQ(split("a;b;;c", ";"), (std::vector<Text>{"a", "b", "", "c"}));
  EXPECT_EQ(split("", ";"), (std::vector<Text>{""}));
  EXPECT_EQ(split("a; b", "; "), (std::vector<Text>{"a", "b"}));
  EXPECT_EQ(split(";", ";"), (std::vector<Text>{"", ""}));
}

TEST(TextPrimitives, Replace) {
  EXPECT_EQ(replace_all("a#引号b#引号", "#引号", "\""), "a\"b\"");
  EXPECT_EQ(replace_all_ignore_case("set-cookie: x; SET-COOKIE: y", "Set-Cookie", "Set-Cookie"),
            "Set-Cookie: x; Set-Cookie: y");
}

}  // namespace
}  // namespace lirova
