/*
 * Turns parser events into a tree under one root. Values go through a single placing step, which
 * puts them at the root, at the end of the innermost open array, or in the slot the last key event
 * left. Containers are placed empty, pushed on a stack, filled in place and popped by their end
 * event.
 */
#include "json/json_tree_builder.h"

#include <functional>
#include <utility>

namespace lirova {
namespace {

// Below this many members a walk is cheaper than an index.
constexpr std::size_t kIndexFrom = 8;

// The members as the vector they are, indexed by place rather than by name.
JsonValue::object_t::Container& members(JsonValue::object_t& object) { return object; }

}  // namespace

JsonTreeBuilder::JsonTreeBuilder(std::size_t max_values) : max_values_(max_values) {}

bool JsonTreeBuilder::counted() {
  if (complete_ || over_budget_) return false;
  // The value that passes the limit is counted too: with max_values_ 2, the third raises values_
  // to 3 and is refused.
  if (++values_ > max_values_) {
    over_budget_ = true;
    return false;
  }
  return true;
}

bool JsonTreeBuilder::place(JsonValue&& value) {
  if (!counted()) return false;
  // Read before the moves below, which leave value null.
  const bool structured = value.is_structured();
  JsonValue* placed = nullptr;
  if (open_.empty()) {
    root_ = std::move(value);
    placed = &root_;
  } else if (Open& top = open_.back(); top.container->is_array()) {
    auto& array = *top.container->get_ptr<JsonValue::array_t*>();
    array.push_back(std::move(value));
    placed = &array.back();
  } else {
    if (top.slot == nullptr) return false;  // a value without its key: nlohmann never sends that
    *top.slot = std::move(value);
    placed = top.slot;
    top.slot = nullptr;
  }
  // An open container's parent takes nothing until it closes, so the pointer
  // into the parent's storage stays good.
  if (structured) {
    open_.push_back(Open{placed, {}, nullptr});
  } else if (open_.empty()) {
    // A scalar root is whole at once: "7" completes here, "[7]" in end_array.
    complete_ = true;
  }
  return true;
}

// Returns the place of the member called name, appending a null one when there is none. From 8
// members on, the index is built at the next lookup and then kept up to date.
std::size_t JsonTreeBuilder::member_of(JsonValue::object_t& map, Open& open, const string_t& name) {
  JsonValue::object_t::Container& object = members(map);
  const std::size_t hash = std::hash<string_t>{}(name);
  if (object.size() < kIndexFrom) {
    for (std::size_t i = 0; i < object.size(); ++i) {
      if (object[i].first == name) return i;
    }
  } else {
    if (open.names.empty()) {
      open.names.reserve(object.size() * 2);
      for (std::size_t i = 0; i < object.size(); ++i) open.names.emplace(std::hash<string_t>{}(object[i].first), i);
    }
    // Different names can share a hash, so the names themselves decide.
    const auto [first, last] = open.names.equal_range(hash);
    for (auto it = first; it != last; ++it) {
      if (object[it->second].first == name) return it->second;
    }
  }
  // ordered_map's own emplace would walk the members once more.
  object.emplace_back(name, JsonValue());
  const std::size_t added = object.size() - 1;
  // An index not yet built must stay empty: one entry here would make the test above skip filling
  // in the earlier members, and their names could then be added twice.
  if (!open.names.empty()) open.names.emplace(hash, added);
  return added;
}

bool JsonTreeBuilder::null() { return place(JsonValue()); }
bool JsonTreeBuilder::boolean(bool value) { return place(JsonValue(value)); }
bool JsonTreeBuilder::number_integer(std::int64_t value) { return place(JsonValue(value)); }
bool JsonTreeBuilder::number_unsigned(std::uint64_t value) { return place(JsonValue(value)); }
bool JsonTreeBuilder::number_float(double value, const string_t&) { return place(JsonValue(value)); }
bool JsonTreeBuilder::string(string_t& value) { return place(JsonValue(std::move(value))); }
bool JsonTreeBuilder::binary(binary_t&) { return false; }  // JSON text has none
bool JsonTreeBuilder::start_object(std::size_t) { return place(JsonValue::object()); }
bool JsonTreeBuilder::start_array(std::size_t) { return place(JsonValue::array()); }

bool JsonTreeBuilder::key(string_t& name) {
  if (open_.empty() || complete_ || over_budget_) return false;
  Open& top = open_.back();
  auto* object = top.container->get_ptr<JsonValue::object_t*>();
  if (object == nullptr) return false;
  // Taken after member_of, whose append may reallocate the members.
  top.slot = &members(*object)[member_of(*object, top, name)].second;
  return true;
}

bool JsonTreeBuilder::end_object() {
  if (open_.empty() || !open_.back().container->is_object()) return false;
  open_.pop_back();
  if (open_.empty()) complete_ = true;
  return true;
}

bool JsonTreeBuilder::end_array() {
  if (open_.empty() || !open_.back().container->is_array()) return false;
  open_.pop_back();
  if (open_.empty()) complete_ = true;
  return true;
}

// An unfinished tree is dropped and gives null. The resets allow another build with the same
// max_values_.
JsonValue JsonTreeBuilder::take() {
  JsonValue value = complete_ ? std::move(root_) : JsonValue();
  root_ = JsonValue();
  open_.clear();
  values_ = 0;
  complete_ = false;
  over_budget_ = false;
  return value;
}

}  // namespace lirova
