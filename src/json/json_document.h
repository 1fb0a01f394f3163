// One JSON value, the root, read and changed through paths such as data[3].title.
//
// Every Text in and out is Text (GB18030). Paths are made of name segments (a
// member name, running to the next "." or "[") and index segments ("[3]"); a
// name segment after another segment is preceded by ".". A malformed path (empty segment,
// non-numeric index, unclosed bracket) selects nothing and changes nothing.
// Every operation accepts every well-formed path: reads take the empty path as
// the root, assignments through a path need at least one segment.
//
// Numbers are doubles; a text whose number overflows a double is malformed,
// and a non-finite number from set_number is kept but written as null. A text
// holding a NUL byte is malformed.
//
// Copies share their content; get_document and get_element_document return
// deep copies. No operation throws.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "text/text.h"

namespace lirova {

struct JsonContent;

class JsonDocument {
 public:
  // Type codes of type_of and reset_root.
  static constexpr int kTypeNull = 0;  // also: nothing selected
  static constexpr int kTypeNumber = 2;
  static constexpr int kTypeObject = 4;
  static constexpr int kTypeArray = 5;
  static constexpr int kTypeString = 6;
  static constexpr int kTypeBoolean = -1;

  // Deepest nesting of arrays and objects a document holds; deeper input is
  // rejected as malformed, deeper assignments change nothing.
  static constexpr int kMaxDepth = 512;
  // An index assignment never grows an array past this many elements.
  static constexpr std::int64_t kMaxGrownArraySize = 1'000'000;

  JsonDocument();  // root: an empty object
  // A copy is a second handle on the same content. No move operations are
  // declared, so a moved-from document still has its content.
  JsonDocument(const JsonDocument& other) = default;
  JsonDocument& operator=(const JsonDocument& other) = default;
  ~JsonDocument() = default;

  // New content of its own with an empty object as root.
  void initialise();
  // The root becomes null, then the parsed value; true when it is not null.
  bool parse(const Text& text);
  Text to_json() const;
  void set_property(const Text& path, const Text& value, bool as_json = false);
  // An empty text sets an empty object, as set_property with as_json does.
  void set_property_json(const Text& path, const Text& json);
  void set_number(const Text& path, double number);
  // 0 when the selected value is not a number.
  double get_number(const Text& path) const;
  Text get_json(const Text& path) const;
  // Plain text: a string's characters; a number as in JSON ("200", "0.1",
  // "1e+300"), empty when non-finite; "true" and "false"; empty for null;
  // compact JSON for arrays and objects.
  Text get_value(const Text& path, bool as_json = false) const;
  JsonDocument get_document(const Text& path) const;
  // For each element of the array at array_path, what get_value (as_json off)
  // gives for member of that element: one Text per element, empty for an
  // element without it. Empty when array_path selects no array. One pass,
  // for reading a column of a long array.
  std::vector<Text> member_values(const Text& array_path, const Text& member) const;
  // Elements of an array, UTF-16 units of a string, members of an object; else 0.
  std::int32_t length(const Text& path = {}) const;
  void append(const Text& value, const Text& path = {}, bool as_json = false);
  JsonDocument get_element_document(std::int32_t index, const Text& path = {}) const;
  Text get_element_value(std::int32_t index, const Text& path = {}, bool as_json = false) const;
  void set_element(std::int32_t index, const Text& value, bool as_json = false);
  // A negative index counts from the end; below minus the size it removes
  // the first element.
  void remove_element(std::int32_t index);
  void reset_root(int code);
  void set_root(const Text& value, bool as_json = false);
  bool has_property(const Text& path) const;
  std::int32_t keys(std::vector<Text>& names, const Text& path = {}) const;
  int type_of(const Text& path = {}) const;
  void clear();

 private:
  std::shared_ptr<JsonContent> content_;
};

}  // namespace lirova
