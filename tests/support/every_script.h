// One table of keywords, titles and singers in many scripts, for the tests
// that follow text from end to end. UTF-8, as typed or as an answer sends it.
#pragma once

#include <string>
#include <string_view>

namespace lirova::testing {

struct ScriptSample {
  const char* label;
  const char* keyword;
  const char* title;
  const char* singer;
};

inline constexpr ScriptSample kEveryScript[] = {
    {"Chinese", "周杰伦 稻香", "稻香", "周杰伦"},
    {"kana", "あいみょん", "マリーゴールド", "あいみょん"},
    {"kanji", "米津玄師", "感電・馬と鹿", "米津玄師"},
    {"Korean, emoji, Latin", "아이유 😀 ñ", "좋은 날 😀", "아이유 (IU)"},
    {"ZWJ sequence and flag", "👩‍🎤 🇰🇷", "👨‍👩‍👧‍👦 Family 🇯🇵", "Bänd ❤️"},
    {"diacritics", "Sigur Rós", "Ágætis byrjun — Ærø ø ß", "Sigur Rós"},
    {"Cyrillic", "Кино", "Звезда по имени Солнце", "Кино"},
    {"Thai", "บอดี้สแลม", "ความเชื่อ", "บอดี้สแลม"},
    {"default-ignorables", "a\u2060b\u00ad", "x\u200dy\ufeff", "s\ufe0f"},
};

// The form field as the aggregator must receive it: every UTF-8 byte escaped
// as "%" and two upper-case hex digits, except letters, digits, "-" and ".".
inline std::string percent_encoded_utf8(std::string_view utf8) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : utf8) {
    const bool kept =
        (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '-' || b == '.';
    if (kept) {
      out += static_cast<char>(b);
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    }
  }
  return out;
}

}  // namespace lirova::testing
