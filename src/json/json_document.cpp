/*
 * Reads and edits one JSON tree by path, taking and giving GBK text while the tree holds UTF-8.
 * Each path is parsed into segments; reads follow them with resolve, and most writes go through
 * assign, which checks nesting depth and array growth before it changes anything. The tree lives
 * in the JsonContent behind content_. Errors are not reported by the setters: a malformed path,
 * bad JSON or an unsuitable parent leaves the tree as it was. parse is the exception, since it
 * drops the old tree first and returns whether it got a value.
 */
#include "json/json_document.h"

#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "json/json_path.h"
#include "json/json_text.h"
#include "json/json_value_text.h"

namespace lirova {

// The root starts as an empty object, so named members can be set without a parse first.
struct JsonContent {
  JsonValue root = JsonValue::object();
};

namespace {

// The UTF-8 form of Text. ASCII text is its own UTF-8 and is not copied,
// which keeps large ASCII answers (escaped Chinese) cheap to parse.
class Utf8 {
 public:
  // view_ points either into the caller's text or into converted_. In the ASCII case nothing is
  // copied, so the caller's Text must outlive this object.
  explicit Utf8(const Text& gbk_text) {
    if (ascii_only(gbk_text)) {
      view_ = gbk_text;
    } else {
      converted_ = gbk_to_utf8(gbk_text);
      view_ = converted_;
    }
  }
  // A copied view_ would still point into the other object's converted_, hence no copies.
  Utf8(const Utf8&) = delete;
  Utf8& operator=(const Utf8&) = delete;
  std::string_view view() const { return view_; }

 private:
  std::string converted_;
  std::string_view view_;
};

std::optional<Path> parse_gbk_path(const Text& path) {
  // An empty path has no segments and selects the root itself.
  if (path.empty()) return Path{};
  return parse_path(Utf8(path).view());
}

// Walks the first segment_count segments from root, and null means that one did not fit. An index
// segment on an object is looked up by its name, so index 0 finds a member called "0"; a name on
// an array fits nothing. Json is deduced as const or non-const, so reads and writes share this
// body. Nothing is created on the way.
template <class Json>
Json* resolve(Json& root, const Path& path, std::size_t segment_count) {
  Json* current = &root;
  for (std::size_t i = 0; i < segment_count; ++i) {
    const PathSegment& segment = path[i];
    if (segment.is_index && current->is_array()) {
      if (segment.index >= current->size()) return nullptr;
      current = &(*current)[static_cast<std::size_t>(segment.index)];
    } else if (current->is_object()) {
      auto member = current->find(segment.name);
      if (member == current->end()) return nullptr;
      current = &*member;
    } else {
      return nullptr;
    }
  }
  return current;
}

template <class Json>
Json* resolve(Json& root, const Path& path) {
  return resolve(root, path, path.size());
}

// The value a read selects; null for a malformed path or nothing selected.
const JsonValue* value_at(const JsonValue& root, const std::optional<Path>& path) {
  return path ? resolve(root, *path) : nullptr;
}

// The path followed by the index segment; nothing for a negative index.
std::optional<Path> element_path(std::int32_t index, const Text& path) {
  if (index < 0) return std::nullopt;
  std::optional<Path> segments = parse_gbk_path(path);
  // The index goes behind the path: index 2 with the path of a list selects that list's third
  // element.
  if (segments) segments->push_back(index_segment(index));
  return segments;
}

// Places value at the path; the placed value, or null when the path cannot
// take it (no parent, a scalar parent, a name on an array, an array that would
// grow past its bound, or nesting past the maximum depth).
JsonValue* assign(JsonValue& root, const Path& path, JsonValue value, int value_depth) {
  // The root has no parent to place it in; set_root, reset_root and append replace it directly.
  if (path.empty()) return nullptr;
  // The number of segments equals the number of containers above the value. Three segments and a
  // value of depth 2 therefore make five levels.
  if (path.size() + static_cast<std::size_t>(value_depth) > static_cast<std::size_t>(JsonDocument::kMaxDepth)) {
    return nullptr;
  }
  JsonValue* parent = resolve(root, path, path.size() - 1);
  if (parent == nullptr) return nullptr;
  const PathSegment& last = path.back();

  if (auto* object = parent->get_ptr<JsonValue::object_t*>()) {
    // operator[] adds the member when it is absent and otherwise gives the existing one, whose
    // value is then overwritten.
    JsonValue& slot = (*object)[last.name];
    slot = std::move(value);
    return &slot;
  }
  auto* array = parent->get_ptr<JsonValue::array_t*>();
  if (array == nullptr || !last.is_index) return nullptr;
  // An index at or past the end grows the array, with nulls in between: setting index 4 in an
  // array of 2 makes 5 elements, and 2 and 3 are null. The bound applies to growth alone and is
  // tested before the + 1.
  if (last.index >= array->size()) {
    // A large index would otherwise fill memory with nulls.
    if (last.index >= static_cast<std::uint64_t>(JsonDocument::kMaxGrownArraySize)) return nullptr;
    array->resize(static_cast<std::size_t>(last.index) + 1);
  }
  JsonValue& slot = (*array)[static_cast<std::size_t>(last.index)];
  slot = std::move(value);
  return &slot;
}

// The text is stored as it is, never parsed, so "[1]" stays a string. Depth 0 means that it adds
// no container level.
ParsedJson string_value(const Text& value) { return ParsedJson{JsonValue(std::string(Utf8(value).view())), 0}; }

std::optional<ParsedJson> json_value(const Text& json) {
  // No JSON text holds a NUL byte; the conversion would end the text there.
  if (json.find('\0') != Text::npos) return std::nullopt;
  return read_json(Utf8(json).view(), JsonDocument::kMaxDepth);
}

// The value a setter takes: the text itself, or with as_json the value parsed
// from it (an empty text giving empty_as_json when that is set).
std::optional<ParsedJson> setter_value(const Text& value, bool as_json,
                                       std::optional<JsonValue> empty_as_json = std::nullopt) {
  if (!as_json) return string_value(value);
  if (value.empty()) {
    // Without a default an empty text is refused, which is how set_element and set_root leave the
    // tree unchanged; set_property passes an empty object instead.
    if (!empty_as_json) return std::nullopt;
    // An empty object or array is one level by itself, a scalar none.
    const int depth = empty_as_json->is_structured() ? 1 : 0;
    return ParsedJson{std::move(*empty_as_json), depth};
  }
  return json_value(value);
}

Text value_text(const JsonValue* value, bool as_json) {
  // A path that selects nothing gives an empty text, whereas a JSON null read with as_json is
  // written out as null.
  if (value == nullptr) return {};
  return as_json ? json_to_gbk(write_json(*value)) : json_plain_text(*value);
}

// Sizes above the int32 maximum are reported as that maximum, because a plain cast could turn them
// negative.
std::int32_t clamp_count(std::size_t n) {
  constexpr auto kMax = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
  return static_cast<std::int32_t>(n < kMax ? n : kMax);
}

// Counts UTF-16 units without converting. Continuation bytes (10xxxxxx) are skipped, so a
// three-byte Chinese character counts 1 and a four-byte emoji 2.
std::size_t utf16_length(std::string_view utf8) {
  std::size_t units = 0;
  for (char c : utf8) {
    const unsigned char b = static_cast<unsigned char>(c);
    if ((b & 0xC0) != 0x80) ++units;  // one unit per character...
    if (b >= 0xF0) ++units;           // ...two beyond the basic plane
  }
  return units;
}

}  // namespace

JsonDocument::JsonDocument() : content_(std::make_shared<JsonContent>()) {}

// Puts a new content object behind content_, whereas clear empties the one already there; another
// holder of the old pointer would notice only clear.
void JsonDocument::initialise() { content_ = std::make_shared<JsonContent>(); }

bool JsonDocument::parse(const Text& text) {
  // The old tree goes before the new one is built, so a failed parse leaves a null root. Setters
  // that take a path then find no container to write into until the root is replaced, for example
  // by clear or reset_root.
  content_->root = nullptr;
  std::optional<ParsedJson> parsed = json_value(text);
  if (parsed) content_->root = std::move(parsed->value);
  // The text "null" is valid JSON but also gives false here.
  return !content_->root.is_null();
}

Text JsonDocument::to_json() const { return json_to_gbk(write_json(content_->root)); }

void JsonDocument::set_property(const Text& path, const Text& value, bool as_json) {
  const std::optional<Path> segments = parse_gbk_path(path);
  if (!segments) return;
  // With as_json an empty value stores {}. Missing parents are not created, so a nested member
  // needs its parent to exist already.
  std::optional<ParsedJson> parsed = setter_value(value, as_json, JsonValue::object());
  if (!parsed) return;
  assign(content_->root, *segments, std::move(parsed->value), parsed->depth);
}

void JsonDocument::set_property_json(const Text& path, const Text& json) { set_property(path, json, true); }

void JsonDocument::set_number(const Text& path, double number) {
  const std::optional<Path> segments = parse_gbk_path(path);
  if (!segments) return;
  assign(content_->root, *segments, JsonValue(number), 0);
}

double JsonDocument::get_number(const Text& path) const {
  const JsonValue* value = value_at(content_->root, parse_gbk_path(path));
  // A numeric string such as "12" is not converted and gives 0, as does a missing value. Integers
  // beyond 2^53 may lose precision as double.
  return value != nullptr && value->is_number() ? value->get<double>() : 0;
}

Text JsonDocument::get_json(const Text& path) const { return get_value(path, true); }

Text JsonDocument::get_value(const Text& path, bool as_json) const {
  return value_text(value_at(content_->root, parse_gbk_path(path)), as_json);
}

std::vector<Text> JsonDocument::member_values(const Text& array_path, const Text& member) const {
  const JsonValue* array = value_at(content_->root, parse_gbk_path(array_path));
  if (array == nullptr || !array->is_array()) return {};
  const Utf8 name(member);
  // One entry per element keeps positions aligned: for [{"n":"a"},5,{"n":"b"}] and member "n" the
  // result is "a", "", "b". The member is a plain name here, not a path.
  std::vector<Text> values(array->size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const JsonValue& element = (*array)[i];
    if (!element.is_object()) continue;
    const auto found = element.find(name.view());
    if (found != element.end()) values[i] = json_plain_text(*found);
  }
  return values;
}

JsonDocument JsonDocument::get_document(const Text& path) const {
  JsonDocument copy;
  const JsonValue* value = value_at(content_->root, parse_gbk_path(path));
  // The subtree is copied, so later edits of either document do not show in the other. When
  // nothing is selected the root becomes null, not the empty object of a new document.
  copy.content_->root = value != nullptr ? *value : JsonValue();
  return copy;
}

std::int32_t JsonDocument::length(const Text& path) const {
  const JsonValue* value = value_at(content_->root, parse_gbk_path(path));
  // 0 can mean a missing value, an empty one, or a scalar other than a string.
  if (value == nullptr) return 0;
  if (value->is_string()) return clamp_count(utf16_length(*value->get_ptr<const JsonValue::string_t*>()));
  if (value->is_array() || value->is_object()) return clamp_count(value->size());
  return 0;
}

// Adds an element to the array at path, first turning a missing or non-array value there into an
// empty array. The value is parsed and its depth checked before that, so a refused element does
// not cost the old value.
void JsonDocument::append(const Text& value, const Text& path, bool as_json) {
  const std::optional<Path> segments = parse_gbk_path(path);
  if (!segments) return;
  // Stays empty for an empty value with as_json; the call then just makes sure that an array is
  // there.
  std::optional<ParsedJson> element;
  if (!as_json) {
    element = string_value(value);
  } else if (!value.empty()) {
    element = json_value(value);
    if (!element) return;
  }
  // The element sits one level below the array at the path.
  const std::size_t element_level = segments->size() + 1;
  // One segment and an element [] give 2 + 1 = 3 levels: the root, the array and the element.
  if (element && element_level + static_cast<std::size_t>(element->depth) > static_cast<std::size_t>(kMaxDepth)) {
    return;
  }

  JsonValue& root = content_->root;
  JsonValue* array = resolve(root, *segments);
  if (array == nullptr || !array->is_array()) {
    // assign refuses an empty path, so the root is replaced here.
    if (segments->empty()) {
      root = JsonValue::array();
      array = &root;
    } else {
      // This overwrites whatever non-array value the path held; depth 1 is the new array itself.
      // It fails when the parent is missing or cannot take the segment.
      array = assign(root, *segments, JsonValue::array(), 1);
      if (array == nullptr) return;
    }
  }
  if (element) array->push_back(std::move(element->value));
}

JsonDocument JsonDocument::get_element_document(std::int32_t index, const Text& path) const {
  JsonDocument copy;
  // A negative index or one past the end selects nothing and gives a document with a null root.
  const JsonValue* value = value_at(content_->root, element_path(index, path));
  copy.content_->root = value != nullptr ? *value : JsonValue();
  return copy;
}

Text JsonDocument::get_element_value(std::int32_t index, const Text& path, bool as_json) const {
  return value_text(value_at(content_->root, element_path(index, path)), as_json);
}

void JsonDocument::set_element(std::int32_t index, const Text& value, bool as_json) {
  // The single segment below addresses the root's own elements, and an index past the end grows a
  // root array within the bound that assign sets.
  std::optional<ParsedJson> parsed = setter_value(value, as_json);
  if (!parsed) return;
  // A negative index names the member "-1" on an object and fits no array.
  assign(content_->root, Path{index_segment(index)}, std::move(parsed->value), parsed->depth);
}

void JsonDocument::remove_element(std::int32_t index) {
  auto* array = content_->root.get_ptr<JsonValue::array_t*>();
  if (array == nullptr) return;
  const auto size = static_cast<std::int64_t>(array->size());
  std::int64_t position = index;
  // Negative indexes count from the end: with 3 elements -1 removes the one at 2. An index
  // reaching before the start is clamped, so -5 removes the first. An empty array ends at the size
  // test below.
  if (position < 0) {
    position += size;
    if (position < 0) position = 0;
  }
  if (position >= size) return;
  array->erase(array->begin() + static_cast<std::ptrdiff_t>(position));
}

void JsonDocument::reset_root(int code) {
  // The null code also gives an empty object, so the document can take members afterwards. Codes
  // other than these three change nothing.
  if (code == kTypeNull || code == kTypeObject) {
    content_->root = JsonValue::object();
  } else if (code == kTypeArray) {
    content_->root = JsonValue::array();
  }
}

void JsonDocument::set_root(const Text& value, bool as_json) {
  std::optional<ParsedJson> parsed = setter_value(value, as_json);
  // Unlike parse, a refused value keeps the old root. No depth check is needed here, because
  // json_value already passes kMaxDepth to the reader and nothing lies above the root.
  if (parsed) content_->root = std::move(parsed->value);
}

// A member that exists but holds null counts as absent, since type_of gives the same code for
// both.
bool JsonDocument::has_property(const Text& path) const { return type_of(path) != kTypeNull; }

std::int32_t JsonDocument::keys(std::vector<Text>& names, const Text& path) const {
  // Emptied before the lookup, so names holds nothing from an earlier call when the path selects
  // nothing or a scalar. For that reason path must not refer to an element of names.
  names.clear();
  const JsonValue* value = value_at(content_->root, parse_gbk_path(path));
  if (value == nullptr) return 0;
  if (const auto* object = value->get_ptr<const JsonValue::object_t*>()) {
    names.reserve(object->size());
    for (const auto& member : *object) names.push_back(json_string_text(member.first));
  } else if (value->is_array()) {
    names.reserve(value->size());
    // Array positions are listed as names, "0", "1" and so on, so a caller can walk arrays and
    // objects alike.
    for (std::size_t i = 0; i < value->size(); ++i) names.push_back(std::to_string(i));
  }
  return clamp_count(names.size());
}

int JsonDocument::type_of(const Text& path) const {
  const JsonValue* value = value_at(content_->root, parse_gbk_path(path));
  if (value == nullptr) return kTypeNull;
  switch (value->type()) {
    case JsonValue::value_t::null: return kTypeNull;
    case JsonValue::value_t::string: return kTypeString;
    // The tree keeps three kinds of number apart by how they are stored; callers see one code.
    case JsonValue::value_t::number_integer:
    case JsonValue::value_t::number_unsigned:
    case JsonValue::value_t::number_float: return kTypeNumber;
    case JsonValue::value_t::object: return kTypeObject;
    case JsonValue::value_t::array: return kTypeArray;
    default: return kTypeBoolean;
  }
}

void JsonDocument::clear() { content_->root = JsonValue::object(); }

}  // namespace lirova
