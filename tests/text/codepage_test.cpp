#include <gtest/gtest.h>

#include "text/text.h"

namespace lirova {
namespace {

struct EncodeCase {
  const char* text;
  bool keep_unreserved;
  bool via_utf8;
  const char* expected;
};

TEST(PercentEncode, Table) {
  const EncodeCase cases[] = {
      {"", true, true, ""},
      {"", false, false, ""},
      {"abcXYZ019-.", true, true, "abcXYZ019-."},
      {"a b", true, true, "a%20b"},
      {"a_b", true, true, "a%5Fb"},
      {"a~b", true, true, "a%7Eb"},
      {"a/b", true, true, "a%2Fb"},
      {"a+b", true, true, "a%2Bb"},
      {"a%b", true, true, "a%25b"},
      {"ab", false, true, "%61%62"},
      {"\n", true, true, "%0A"},
      {"\xD6\xD0", true, true, "%E4%B8%AD"},  // GBK 中
      {"\xD6\xD0", true, false, "%D6%D0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(percent_encode(c.text, c.keep_unreserved, c.via_utf8), c.expected) << c.text;
  }
}

TEST(PercentEncode, OutputIsPrintableAscii) {
  Text all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  for (bool keep : {false, true}) {
    for (bool via : {false, true}) {
      for (unsigned char c : percent_encode(all, keep, via)) {
        EXPECT_TRUE(c >= 0x21 && c <= 0x7E);
      }
    }
  }
}

TEST(CodePage, KnownCharacters) {
  EXPECT_EQ(gbk_to_utf8("\xB8\xE8"), "\xE6\xAD\x8C");  // 歌
  EXPECT_EQ(gbk("中"), "\xD6\xD0");
  EXPECT_EQ(gbk("Ｑ"), "\xA3\xD1");
  // Windows table: 0x80 is the euro sign, A1A4 the middle dot, A1AA the em dash.
  EXPECT_EQ(gbk_to_utf8("\x80"), "\xE2\x82\xAC");
  EXPECT_EQ(gbk_to_utf8("\xA1\xA4"), "\xC2\xB7");
  EXPECT_EQ(gbk_to_utf8("\xA1\xAA"), "\xE2\x80\x94");
}

TEST(CodePage, EmptyAndTerminator) {
  EXPECT_EQ(multibyte_to_utf16("", 936), Bytes(2, '\0'));
  EXPECT_EQ(utf16_to_multibyte(Bytes(2, '\0'), 936), "");
  EXPECT_EQ(utf16_to_multibyte(Bytes(), 936), "");
  const Bytes wide = multibyte_to_utf16("\xD6\xD0" "a", 936);
  EXPECT_EQ(wide, Bytes("\x2D\x4E" "a\0\0\0", 6));
  EXPECT_EQ(multibyte_to_utf16("ab"), Bytes("a\0b\0\0\0", 6));
  // The result ends at the first zero unit.
  EXPECT_EQ(utf16_to_multibyte(Bytes("a\0\0\0b\0\0\0", 8), 65001), "a");
}

TEST(CodePage, InvalidInputIsReplacedNotRejected) {
  const Text utf8 = gbk_to_utf8("a\xFF" "b");
  EXPECT_EQ(utf8.front(), 'a');
  EXPECT_EQ(utf8.back(), 'b');
  EXPECT_GT(utf8.size(), 2u);
  // A character GBK cannot hold becomes "?".
  EXPECT_EQ(utf8_to_gbk("x\xF0\x9F\x8E\xB5y"), "x?y");  // U+1F3B5
  EXPECT_EQ(utf16_to_multibyte(multibyte_to_utf16("\xE0\xB8\x81"), 0), "?");  // Thai
}

TEST(CodePage, EveryDoubleByteCodeRoundTrips) {
  int mapped = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const Text original{static_cast<char>(lead), static_cast<char>(trail)};
      const Bytes wide = multibyte_to_utf16(original, 936);
      ASSERT_EQ(wide.size(), 4u);
      const unsigned unit = static_cast<unsigned char>(wide[0]) | (static_cast<unsigned char>(wide[1]) << 8);
      if (unit == 0xFFFD || unit == 0x1A) continue;  // unassigned in the table
      ++mapped;
      EXPECT_EQ(utf16_to_multibyte(wide, 936), original) << std::hex << lead << trail;
      EXPECT_EQ(utf8_to_gbk(gbk_to_utf8(original)), original);
    }
  }
  EXPECT_GT(mapped, 21000);
}

TEST(CodePage, Utf8Validation) {
  EXPECT_TRUE(is_valid_utf8("abc"));
  EXPECT_TRUE(is_valid_utf8("\xE4\xB8\xAD"));
  EXPECT_FALSE(is_valid_utf8("\xD6\xD0"));        // GBK 中
  EXPECT_FALSE(is_valid_utf8("\xC0\x80"));        // overlong
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));    // surrogate
  EXPECT_FALSE(is_valid_utf8("\xE4\xB8"));        // cut short
}

}  // namespace
}  // namespace lirova
