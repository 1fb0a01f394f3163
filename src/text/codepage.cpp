#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "text/text.h"

namespace lirova {
namespace {

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

std::string converter_name(int code_page) {
  switch (code_page) {
    case kCodePageGbk:
      // The Windows GBK table: 0x80 is the euro sign, A1A4 the middle dot.
      return "windows-936-2000";
    case kCodePageSystem:
    case kCodePageGb18030: return "gb18030";
    case kCodePageUtf8: return "UTF-8";
    default: return "windows-" + std::to_string(code_page);
  }
}

bool is_call_for_a_character(UConverterCallbackReason reason) { return reason <= UCNV_IRREGULAR; }

// ICU's own substitution skips default-ignorable characters (U+200D, U+2060,
// U+FEFF...), which would make "a\u2060" and "a" the same GBK text. Every
// character that GBK cannot hold becomes "?".
void substitute_every_character(const void*, UConverterFromUnicodeArgs* args, const UChar*, int32_t, UChar32,
                                UConverterCallbackReason reason, UErrorCode* status) {
  if (!is_call_for_a_character(reason)) return;
  *status = U_ZERO_ERROR;
  ucnv_cbFromUWriteSub(args, 0, status);
}

// GB18030 has no single byte 0x80; GBK text from Windows uses it for the euro
// sign, so it reads as one here too. Other invalid bytes become U+FFFD.
void euro_for_byte_80(const void*, UConverterToUnicodeArgs* args, const char* bytes, int32_t length,
                      UConverterCallbackReason reason, UErrorCode* status) {
  if (!is_call_for_a_character(reason)) return;
  *status = U_ZERO_ERROR;
  if (length == 1 && static_cast<unsigned char>(bytes[0]) == 0x80) {
    static constexpr UChar kEuro = 0x20AC;
    ucnv_cbToUWriteUChars(args, &kEuro, 1, 0, status);
    return;
  }
  ucnv_cbToUWriteSub(args, 0, status);
}

// Substitution "?" and, per code page, the callbacks above.
bool configure(UConverter* c, int code_page) {
  UErrorCode status = U_ZERO_ERROR;
  if (code_page == kCodePageUtf8) return true;
  ucnv_setSubstChars(c, "?", 1, &status);
  if (code_page == kCodePageGbk) {
    ucnv_setFromUCallBack(c, substitute_every_character, nullptr, nullptr, nullptr, &status);
  } else if (code_page == kCodePageSystem || code_page == kCodePageGb18030) {
    ucnv_setToUCallBack(c, euro_for_byte_80, nullptr, nullptr, nullptr, &status);
  }
  return U_SUCCESS(status);
}

// One converter per code page and thread, reset before each use: opening a
// converter costs more than converting a short text.
UConverter* converter_for(int code_page) {
  thread_local ConverterPtr gbk;
  thread_local ConverterPtr text;
  thread_local ConverterPtr utf8;
  thread_local ConverterPtr other;
  thread_local int other_code_page = -1;

  ConverterPtr* slot = &other;
  if (code_page == kCodePageGbk) {
    slot = &gbk;
  } else if (code_page == kCodePageSystem || code_page == kCodePageGb18030) {
    slot = &text;
  } else if (code_page == kCodePageUtf8) {
    slot = &utf8;
  } else if (other_code_page != code_page) {
    other.reset();
    other_code_page = code_page;
  }
  if (!*slot) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* c = ucnv_open(converter_name(code_page).c_str(), &status);
    if (U_FAILURE(status) || c == nullptr) return nullptr;
    slot->reset(c);
    if (!configure(c, code_page)) {
      slot->reset();
      return nullptr;
    }
  }
  ucnv_reset(slot->get());
  return slot->get();
}

// The text as the platform would see it when taken as NUL-terminated.
std::string_view up_to_nul(std::string_view text) {
  const std::size_t nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

std::u16string to_units(std::string_view text, int code_page) {
  text = up_to_nul(text);
  std::u16string units;
  if (text.empty()) return units;
  UConverter* c = converter_for(code_page);
  if (c == nullptr) return units;
  // No input byte gives more than one UTF-16 unit: GBK and GB18030 give one
  // unit for two bytes, or two for four; UTF-8 never grows either.
  units.resize(text.size() + 1);
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = ucnv_toUChars(c, units.data(), static_cast<int32_t>(units.size()), text.data(),
                                  static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return {};
  units.resize(static_cast<std::size_t>(n));
  return units;
}

Text from_units(const char16_t* units, std::size_t count, int code_page) {
  if (count == 0) return {};
  UConverter* c = converter_for(code_page);
  if (c == nullptr) return {};
  // Worst case is four bytes a unit (GB18030); an uninitialised scratch buffer avoids
  // zero-filling megabytes that are then overwritten.
  std::size_t capacity = count * 4 + 1;
  std::unique_ptr<char[]> scratch(new char[capacity]);
  UErrorCode status = U_ZERO_ERROR;
  int32_t n =
      ucnv_fromUChars(c, scratch.get(), static_cast<int32_t>(capacity), units, static_cast<int32_t>(count), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    capacity = static_cast<std::size_t>(n) + 1;
    scratch.reset(new char[capacity]);
    status = U_ZERO_ERROR;
    ucnv_reset(c);
    n = ucnv_fromUChars(c, scratch.get(), static_cast<int32_t>(capacity), units, static_cast<int32_t>(count), &status);
  }
  if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return {};
  Text out(scratch.get(), static_cast<std::size_t>(n));
  // A converted character may itself hold a NUL; the result ends there.
  const std::size_t nul = out.find('\0');
  if (nul != Text::npos) out.resize(nul);
  return out;
}

bool is_ascii(std::string_view text) {
  for (unsigned char b : text) {
    if (b >= 0x80) return false;
  }
  return true;
}

// The BMP character of each two-byte GB18030 sequence (lead 81-FE, trail
// 40-FE but 7F), taken from the converter once, so that the common case (a
// title of ASCII and Chinese) converts without a converter; 0 where a pair
// does not give exactly one character.
const std::vector<char16_t>& two_byte_table() {
  static const std::vector<char16_t> table = [] {
    std::vector<char16_t> units_of(126 * 191, 0);
    std::string pairs;
    pairs.reserve(units_of.size() * 2);
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
      for (int trail = 0x40; trail <= 0xFE; ++trail) {
        if (trail == 0x7F) continue;
        pairs.push_back(static_cast<char>(lead));
        pairs.push_back(static_cast<char>(trail));
      }
    }
    UErrorCode status = U_ZERO_ERROR;
    UConverter* c = converter_for(kCodePageText);
    if (c == nullptr) return units_of;
    std::u16string units(pairs.size(), u'\0');
    std::vector<int32_t> offsets(pairs.size(), -1);
    UChar* target = reinterpret_cast<UChar*>(units.data());
    const char* source = pairs.data();
    ucnv_toUnicode(c, &target, target + units.size(), &source, pairs.data() + pairs.size(), offsets.data(), true,
                   &status);
    if (U_FAILURE(status)) return units_of;
    const std::size_t produced = static_cast<std::size_t>(target - reinterpret_cast<UChar*>(units.data()));
    // How many units each pair gave, and the unit when it was one.
    std::vector<int> count(units_of.size(), 0);
    std::vector<char16_t> unit(units_of.size(), 0);
    for (std::size_t i = 0; i < produced; ++i) {
      if (offsets[i] < 0) continue;
      const std::size_t pair = static_cast<std::size_t>(offsets[i]) / 2;
      ++count[pair];
      unit[pair] = units[i];
    }
    std::size_t pair = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
      for (int trail = 0x40; trail <= 0xFE; ++trail) {
        if (trail == 0x7F) continue;
        const char16_t u = unit[pair];
        if (count[pair] == 1 && u != 0 && (u < 0xD800 || u > 0xDFFF)) {
          units_of[static_cast<std::size_t>((lead - 0x81) * 191 + (trail - 0x40))] = u;
        }
        ++pair;
      }
    }
    return units_of;
  }();
  return table;
}

// ASCII and two-byte characters straight to UTF-8; nothing when the text
// holds anything else (four-byte sequences, a stray byte), which the
// converter then takes.
std::optional<Text> two_byte_text_to_utf8(std::string_view text) {
  const std::vector<char16_t>& table = two_byte_table();
  Text out;
  out.reserve(text.size() + text.size() / 2);
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    if (b < 0x81 || b > 0xFE || i + 1 >= text.size()) return std::nullopt;
    const auto t = static_cast<unsigned char>(text[i + 1]);
    if (t < 0x40 || t > 0xFE || t == 0x7F) return std::nullopt;
    const char16_t u = table[static_cast<std::size_t>((b - 0x81) * 191 + (t - 0x40))];
    if (u == 0) return std::nullopt;
    if (u < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (u >> 6)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (u >> 12)));
      out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
    i += 2;
  }
  return out;
}

}  // namespace

Bytes multibyte_to_utf16(std::string_view text, int code_page) {
  const std::u16string units = to_units(text, code_page);
  Bytes wide;
  wide.resize((units.size() + 1) * 2);
  for (std::size_t i = 0; i < units.size(); ++i) {
    wide[2 * i] = static_cast<char>(units[i] & 0xFF);
    wide[2 * i + 1] = static_cast<char>(units[i] >> 8);
  }
  // The last two bytes stay zero: the terminating unit.
  return wide;
}

Text utf16_to_multibyte(std::string_view wide, int code_page) {
  std::u16string units;
  units.reserve(wide.size() / 2);
  for (std::size_t i = 0; i + 1 < wide.size(); i += 2) {
    const char16_t u =
        static_cast<char16_t>(static_cast<unsigned char>(wide[i]) | (static_cast<unsigned char>(wide[i + 1]) << 8));
    if (u == 0) break;
    units.push_back(u);
  }
  return from_units(units.data(), units.size(), code_page);
}

Text gbk_to_utf8(std::string_view text) {
  text = up_to_nul(text);
  if (is_ascii(text)) return Text(text);
  if (std::optional<Text> fast = two_byte_text_to_utf8(text)) return *std::move(fast);
  const std::u16string units = to_units(text, kCodePageText);
  return from_units(units.data(), units.size(), kCodePageUtf8);
}

Text utf8_to_gbk(std::string_view utf8) {
  utf8 = up_to_nul(utf8);
  if (is_ascii(utf8)) return Text(utf8);
  const std::u16string units = to_units(utf8, kCodePageUtf8);
  return from_units(units.data(), units.size(), kCodePageText);
}

Text gbk(std::string_view utf8_literal) { return utf8_to_gbk(utf8_literal); }

std::size_t utf8_sequence(std::string_view s, std::size_t i, char32_t* code_point) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (lead < 0x80) {
    length = 1, cp = lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + length > s.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  if (code_point != nullptr) *code_point = cp;
  return length;
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = utf8_sequence(bytes, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

Text percent_encode(std::string_view text, bool keep_unreserved, bool via_utf8) {
  if (text.empty()) return {};
  const Text converted = via_utf8 ? gbk_to_utf8(text) : Text();
  const std::string_view source = via_utf8 ? std::string_view(converted) : text;

  static constexpr char kHex[] = "0123456789ABCDEF";
  static constexpr std::array<bool, 256> kKept = [] {
    std::array<bool, 256> kept{};
    for (int b = '0'; b <= '9'; ++b) kept[static_cast<std::size_t>(b)] = true;
    for (int b = 'A'; b <= 'Z'; ++b) kept[static_cast<std::size_t>(b)] = true;
    for (int b = 'a'; b <= 'z'; ++b) kept[static_cast<std::size_t>(b)] = true;
    kept['-'] = true;
    kept['.'] = true;
    return kept;
  }();

  std::unique_ptr<char[]> scratch(new char[source.size() * 3]);
  char* w = scratch.get();
  for (unsigned char b : source) {
    if (keep_unreserved && kKept[b]) {
      *w++ = static_cast<char>(b);
    } else {
      *w++ = '%';
      *w++ = kHex[b >> 4];
      *w++ = kHex[b & 0x0F];
    }
  }
  return Text(scratch.get(), static_cast<std::size_t>(w - scratch.get()));
}

}  // namespace lirova
