#include "json/json_value_text.h"

namespace lirova {
namespace {

// Bytes of the UTF-8 character that starts with lead; 1 for a stray byte.
std::size_t utf8_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

void append_unit_escape(Text& out, unsigned unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(unit >> shift) & 0xF]);
}

// A character as \u escapes: one, or a surrogate pair beyond the basic plane.
void append_escaped(Text& out, std::string_view character) {
  const auto lead = static_cast<unsigned char>(character[0]);
  unsigned code = character.size() == 1 ? lead : lead & (0x7F >> character.size());
  for (std::size_t i = 1; i < character.size(); ++i) {
    code = (code << 6) | (static_cast<unsigned char>(character[i]) & 0x3F);
  }
  if (code < 0x10000) {
    append_unit_escape(out, code);
    return;
  }
  code -= 0x10000;
  append_unit_escape(out, 0xD800 | (code >> 10));
  append_unit_escape(out, 0xDC00 | (code & 0x3FF));
}

}  // namespace

bool ascii_only(std::string_view s) {
  unsigned char seen = 0;
  for (char c : s) seen |= static_cast<unsigned char>(c);
  return seen < 0x80;
}

// ASCII reads the same in both.
Text json_string_text(std::string_view utf8) { return ascii_only(utf8) ? Text(utf8) : utf8_to_gbk(utf8); }

// Compact JSON text as Text. A character that Text cannot hold, or holds only
// as another character, is written as a \u escape, so the text reads back as
// the same value: two member names that differ only there must stay two. In
// JSON text every non-ASCII character stands inside a string.
Text json_to_gbk(std::string_view utf8) {
  if (ascii_only(utf8)) return Text(utf8);
  Text whole = utf8_to_gbk(utf8);
  if (gbk_to_utf8(whole) == utf8) return whole;
  Text out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::string_view character = utf8.substr(i, utf8_length(lead));
    i += character.size();
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      continue;
    }
    const Text converted = utf8_to_gbk(character);
    if (gbk_to_utf8(converted) == character) {
      out += converted;
    } else {
      append_escaped(out, character);
    }
  }
  return out;
}

Text json_plain_text(const JsonValue& value) {
  switch (value.type()) {
    case JsonValue::value_t::string: return json_string_text(*value.get_ptr<const JsonValue::string_t*>());
    case JsonValue::value_t::number_integer:
    case JsonValue::value_t::number_unsigned:
    case JsonValue::value_t::number_float: return number_text(value.get<double>());
    case JsonValue::value_t::boolean: return *value.get_ptr<const JsonValue::boolean_t*>() ? "true" : "false";
    case JsonValue::value_t::object:
    case JsonValue::value_t::array: return json_to_gbk(write_json(value));
    default: return {};
  }
}

}  // namespace lirova
