// JSON values as Text (GB18030), the way JsonDocument gives them out.
#pragma once

#include <string_view>

#include "json/json_text.h"
#include "text/text.h"

namespace lirova {

bool ascii_only(std::string_view s);

// UTF-8 as Text; ASCII reads the same in both and is not converted.
Text json_string_text(std::string_view utf8);

// Compact JSON text as Text. A character that Text cannot hold, or holds only
// as another character, is written as a \u escape, so the text reads back as
// the same value.
Text json_to_gbk(std::string_view utf8);

// What JsonDocument::get_value gives for a value, as_json off: a string's
// characters, a number as JSON writes it, "true" or "false", empty for null,
// compact JSON for arrays and objects.
Text json_plain_text(const JsonValue& value);

}  // namespace lirova
