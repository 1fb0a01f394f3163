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
  const Bytes wide = multibyte_to_utf16(
      "\xD6\xD0"
      "a",
      936);
  EXPECT_EQ(wide, Bytes("\x2D\x4E"
                        "a\0\0\0",
                        6));
  EXPECT_EQ(multibyte_to_utf16("ab"), Bytes("a\0b\0\0\0", 6));
  // The result ends at the first zero unit.
  EXPECT_EQ(utf16_to_multibyte(Bytes("a\0\0\0b\0\0\0", 8), 65001), "a");
}

TEST(CodePage, InvalidInputIsReplacedNotRejected) {
  const Text utf8 = gbk_to_utf8(
      "a\xFF"
      "b");
  EXPECT_EQ(utf8.front(), 'a');
  EXPECT_EQ(utf8.back(), 'b');
  EXPECT_GT(utf8.size(), 2u);
  // A character GBK cannot hold becomes "?" in code page 936.
  EXPECT_EQ(utf16_to_multibyte(multibyte_to_utf16("x\xF0\x9F\x8E\xB5y"), 936), "x?y");  // U+1F3B5
  EXPECT_EQ(utf16_to_multibyte(multibyte_to_utf16("\xE0\xB8\x81"), 936), "?");          // Thai
}

// Default-ignorable characters are characters like any other: never dropped.
TEST(CodePage, DefaultIgnorablesAreNotDropped) {
  const char* const ignorables[] = {"\u2060", "\uFEFF", "\u00AD", "\u200D", "\uFE0F", "\u200B", "\u034F"};
  for (const char* ignorable : ignorables) {
    const std::string utf8 = std::string("a") + ignorable + "b";
    EXPECT_EQ(utf16_to_multibyte(multibyte_to_utf16(utf8), 936), "a?b") << utf8;
    EXPECT_EQ(gbk_to_utf8(utf8_to_gbk(utf8)), utf8);
    EXPECT_EQ(gbk_to_utf8(utf16_to_multibyte(multibyte_to_utf16(utf8))), utf8) << "system code page";
  }
}

// Text of ASCII and two-byte characters takes a table of its own on the way
// to UTF-8: every pair, alone and amid other text, as the converter reads it
// (UTF-16 through the converter, then to UTF-8).
TEST(CodePage, EveryTwoByteCharacterReadsAsTheConverterReadsIt) {
  const auto by_converter = [](const Text& text) {
    return utf16_to_multibyte(multibyte_to_utf16(text, kCodePageGb18030), kCodePageUtf8);
  };
  Text all;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const Text pair{static_cast<char>(lead), static_cast<char>(trail)};
      ASSERT_EQ(gbk_to_utf8(pair), by_converter(pair)) << std::hex << lead << " " << trail;
      all += pair;
      all += 'a';
    }
  }
  EXPECT_EQ(gbk_to_utf8(all), by_converter(all));
  // A stray lead byte, a cut pair or a four-byte character: the converter's
  // reading, whatever comes before.
  for (const Text& text : {Text("\xD6\xD0\x81"),
                           Text("\xD6\xD0\x81\x20"
                                "a"),
                           Text("\xD6\xD0\x81\x30\x8A\x39"), Text("\xD6\xD0\xFF"), Text("\xD6\xD0\x80")}) {
    EXPECT_EQ(gbk_to_utf8(text), by_converter(text));
  }
}

// Text is GB18030: what GBK holds keeps its GBK bytes, everything else takes
// four bytes, lead 81-FE, a digit, 81-FE, a digit.
TEST(CodePage, TextHoldsEveryCharacter) {
  struct Case {
    const char* utf8;
    const char* text;
  };
  const Case cases[] = {
      {"中", "\xD6\xD0"},
      {"·—", "\xA1\xA4\xA1\xAA"},
      {"€", "\xA2\xE3"},
      {"ñ", "\x81\x30\x8A\x39"},
      {"아", "\x83\x32\xE0\x33"},
      {"😀", "\x94\x39\xFC\x36"},
      {"🇰🇷", "\x94\x39\x94\x36\x94\x39\x95\x33"},
      {"\u2060", "\x81\x36\xAB\x36"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8_to_gbk(c.utf8), c.text) << c.utf8;
    EXPECT_EQ(gbk_to_utf8(c.text), c.utf8);
    EXPECT_EQ(utf16_to_multibyte(multibyte_to_utf16(c.utf8), kCodePageGb18030), c.text);
    EXPECT_EQ(multibyte_to_utf16(c.text, kCodePageGb18030), multibyte_to_utf16(c.utf8));
  }
  const std::string scripts[] = {
      "周杰伦 稻香",
      "あいうえお カタカナ 漢字",
      "아이유 좋은 날",
      "👨‍👩‍👧‍👦 🇰🇷 😀",
      "Ñandú ø Ærø Ünïcødé",
      "Кино Звезда",
      "ภาษาไทย",
      "ǹ ḿ ⿰ ⺁",
  };
  for (const std::string& utf8 : scripts) {
    const Text text = utf8_to_gbk(utf8);
    EXPECT_EQ(text.find('?'), Text::npos) << utf8;
    EXPECT_EQ(gbk_to_utf8(text), utf8);
    EXPECT_EQ(percent_encode(text, true, true), percent_encode(utf8, true, false)) << utf8;
  }
  // GBK text from Windows: 0x80 is the euro sign there, and reads so here.
  EXPECT_EQ(gbk_to_utf8("a\x80"), "a€");
  // A cut four-byte sequence is replaced; a broken one gives back the bytes
  // behind its lead byte, here "9" and FC 61 (黙).
  EXPECT_EQ(gbk_to_utf8("\x94\x39\xFC"), "\uFFFD");
  EXPECT_EQ(gbk_to_utf8("\x94\x39\xFC"
                        "a"),
            "\uFFFD"
            "9黙");
}

TEST(CodePage, EveryDoubleByteCodeRoundTrips) {
  // Both in code page 936 and in Text.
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
  EXPECT_FALSE(is_valid_utf8("\xD6\xD0"));      // GBK 中
  EXPECT_FALSE(is_valid_utf8("\xC0\x80"));      // overlong
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // surrogate
  EXPECT_FALSE(is_valid_utf8("\xE4\xB8"));      // cut short
}

}  // namespace
}  // namespace lirova
