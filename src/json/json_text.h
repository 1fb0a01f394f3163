// JSON text in and out of nlohmann's ordered value tree, all in UTF-8.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace lirova {

using JsonValue = nlohmann::ordered_json;

struct ParsedJson {
  JsonValue value;
  int depth = 0;  // nesting of arrays and objects: 0 for a scalar, 1 for "[]"
};

// Deepest nesting of arrays and objects in a JSON text, counting brackets
// outside strings; -1 as soon as it passes limit.
int nesting_depth(std::string_view utf8, int limit);

// Asked now and then during a long read, from the reading thread; true ends
// the read with nothing.
using JsonStop = std::function<bool()>;

// RFC 8259 text (one value, optional white space around it). Nothing for a
// malformed text, one nested deeper than max_depth, or when stop says so.
// Linear in the length of the text.
std::optional<ParsedJson> read_json(std::string_view utf8, int max_depth, const JsonStop& stop = {});

// Why read_json gives nothing for this text, in nlohmann's words with the
// position but without any of the text; empty when it reads.
std::string json_error(std::string_view utf8, int max_depth);

// Compact JSON: no white space, members in order, numbers in their shortest
// round-trip form, non-finite numbers as null.
std::string write_json(const JsonValue& value);

// The shortest decimal text that reads back as the same double ("1", "0.1",
// "1e+300"); empty for a non-finite number.
std::string number_text(double number);

}  // namespace lirova
