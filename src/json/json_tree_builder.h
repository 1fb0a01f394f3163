// Builds one JSON value from nlohmann's SAX events, in time linear in the
// text: nlohmann's own builder looks each member name up by walking the
// object's members, so an object of n members costs n * n / 2 comparisons.
//
// As in nlohmann's builder, a name that comes again in an object keeps its
// first place and takes its last value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "json/json_text.h"

namespace lirova {

class JsonTreeBuilder {
 public:
  using string_t = JsonValue::string_t;
  using binary_t = JsonValue::binary_t;

  // More than max_values values in all (arrays and objects count as one
  // each, as do their scalars) ends the build: every later event fails.
  explicit JsonTreeBuilder(std::size_t max_values = std::numeric_limits<std::size_t>::max());

  bool null();
  bool boolean(bool value);
  bool number_integer(std::int64_t value);
  bool number_unsigned(std::uint64_t value);
  bool number_float(double value, const string_t& text);
  bool string(string_t& value);
  bool binary(binary_t& value);
  bool start_object(std::size_t elements);
  bool key(string_t& name);
  bool end_object();
  bool start_array(std::size_t elements);
  bool end_array();

  // True once one whole value has been built.
  bool complete() const { return complete_; }
  // True when the build ended for passing max_values.
  bool over_budget() const { return over_budget_; }
  std::size_t values() const { return values_; }
  // The value built (null when it is not complete); the builder starts afresh.
  JsonValue take();

 private:
  // An open array or object. Objects past a few members find a name through
  // an index from its hash to the members that have it.
  struct Open {
    JsonValue* container;
    std::unordered_multimap<std::size_t, std::size_t> names;
    JsonValue* slot = nullptr;  // where the value after a key goes
  };

  bool counted();
  bool place(JsonValue&& value);
  std::size_t member_of(JsonValue::object_t& object, Open& open, const string_t& name);

  JsonValue root_;
  std::vector<Open> open_;
  std::size_t max_values_;
  std::size_t values_ = 0;
  bool complete_ = false;
  bool over_budget_ = false;
};

}  // namespace lirova
