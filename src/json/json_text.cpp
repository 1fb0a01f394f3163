#include "json/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>

#include "json/json_tree_builder.h"

namespace lirova {
namespace {

void write_number(std::string& out, double number) {
  if (!std::isfinite(number)) {
    out += "null";
    return;
  }
  // Negative zero is written "0": the reader takes "-0" for an integer zero,
  // so "-0" would not read back as the same value.
  if (number == 0) number = 0;
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
  out.append(buffer, result.ptr);
}

void write_string(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t plain_from = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s, plain_from, i - plain_from);
    plain_from = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0x0F]);
    }
  }
  out.append(s, plain_from, std::string_view::npos);
  out.push_back('"');
}

// Recursion is bounded: no document holds more than its maximum depth.
void write_value(std::string& out, const JsonValue& value) {
  switch (value.type()) {
    case JsonValue::value_t::object: {
      out.push_back('{');
      bool first = true;
      for (const auto& member : *value.get_ptr<const JsonValue::object_t*>()) {
        if (!first) out.push_back(',');
        first = false;
        write_string(out, member.first);
        out.push_back(':');
        write_value(out, member.second);
      }
      out.push_back('}');
      break;
    }
    case JsonValue::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const JsonValue& element : *value.get_ptr<const JsonValue::array_t*>()) {
        if (!first) out.push_back(',');
        first = false;
        write_value(out, element);
      }
      out.push_back(']');
      break;
    }
    case JsonValue::value_t::string: write_string(out, *value.get_ptr<const JsonValue::string_t*>()); break;
    case JsonValue::value_t::boolean: out += *value.get_ptr<const JsonValue::boolean_t*>() ? "true" : "false"; break;
    case JsonValue::value_t::number_integer:
    case JsonValue::value_t::number_unsigned:
    case JsonValue::value_t::number_float: write_number(out, value.get<double>()); break;
    default:  // null; binary and discarded never enter a document
      out += "null";
  }
}

}  // namespace

int nesting_depth(std::string_view utf8, int limit) {
  const char* const data = utf8.data();
  const std::size_t n = utf8.size();
  int depth = 0;
  int deepest = 0;
  std::size_t i = 0;
  while (i < n) {
    const char c = data[i++];
    if (c == '"') {
      // Jump from quote to quote; one preceded by an odd run of backslashes
      // is escaped. Long strings dominate search answers, and memchr is fast.
      const std::size_t content = i;
      for (;;) {
        const void* quote = std::memchr(data + i, '"', n - i);
        if (quote == nullptr) return deepest;  // unterminated: the parser rejects it
        const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(quote) - data);
        std::size_t backslashes = 0;
        while (at - backslashes > content && data[at - backslashes - 1] == '\\') ++backslashes;
        i = at + 1;
        if (backslashes % 2 == 0) break;
      }
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) {
        deepest = depth;
        if (deepest > limit) return -1;
      }
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

namespace {

// How often a read asks whether to stop, in events.
constexpr unsigned kEventsBetweenStops = 4096;

// Passes nlohmann's events to a builder (or to nothing), asking stop now and
// then and keeping the words of a parse error.
class ReadEvents {
 public:
  ReadEvents(JsonTreeBuilder* builder, const JsonStop& stop) : builder_(builder), stop_(stop) {}

  bool null() { return go() && (!builder_ || builder_->null()); }
  bool boolean(bool v) { return go() && (!builder_ || builder_->boolean(v)); }
  bool number_integer(std::int64_t v) { return go() && (!builder_ || builder_->number_integer(v)); }
  bool number_unsigned(std::uint64_t v) { return go() && (!builder_ || builder_->number_unsigned(v)); }
  bool number_float(double v, const std::string& s) { return go() && (!builder_ || builder_->number_float(v, s)); }
  bool string(std::string& v) { return go() && (!builder_ || builder_->string(v)); }
  bool binary(JsonValue::binary_t&) { return false; }
  bool start_object(std::size_t n) { return go() && (!builder_ || builder_->start_object(n)); }
  bool key(std::string& v) { return go() && (!builder_ || builder_->key(v)); }
  bool end_object() { return go() && (!builder_ || builder_->end_object()); }
  bool start_array(std::size_t n) { return go() && (!builder_ || builder_->start_array(n)); }
  bool end_array() { return go() && (!builder_ || builder_->end_array()); }
  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& error) {
    error_ = error.what();
    return false;
  }

  const std::string& error() const { return error_; }

 private:
  bool go() {
    if (++events_ % kEventsBetweenStops == 0 && stop_ && stop_()) return false;
    return true;
  }

  JsonTreeBuilder* builder_;
  const JsonStop& stop_;
  unsigned events_ = 0;
  std::string error_;
};

// nlohmann's words without its prefix and without any of the text: it quotes
// the token it stopped at.
std::string plain_error(std::string why) {
  const std::size_t prefix_end = why.find("] ");
  if (prefix_end != std::string::npos) why.erase(0, prefix_end + 2);
  const std::size_t quoted = why.find("; last read: '");
  if (quoted != std::string::npos) {
    const std::size_t expected = why.find("'; expected ", quoted);
    why.erase(quoted, expected == std::string::npos ? std::string::npos : expected + 1 - quoted);
  }
  const std::size_t number = why.find("number overflow parsing '");
  if (number != std::string::npos) why.erase(number + 15);
  return why;
}

}  // namespace

std::optional<ParsedJson> read_json(std::string_view utf8, int max_depth, const JsonStop& stop) {
  // The parser keeps its own stack, but copies of the tree recurse; the bound
  // keeps every later walk of the tree shallow.
  const int depth = nesting_depth(utf8, max_depth);
  if (depth < 0) return std::nullopt;
  try {
    JsonTreeBuilder builder;
    ReadEvents events(&builder, stop);
    if (!JsonValue::sax_parse(utf8.data(), utf8.data() + utf8.size(), &events)) return std::nullopt;
    if (!builder.complete()) return std::nullopt;
    return ParsedJson{builder.take(), depth};
  } catch (...) {
    // Out of memory; nlohmann itself reports errors through the events.
    return std::nullopt;
  }
}

std::string json_error(std::string_view utf8, int max_depth) {
  if (nesting_depth(utf8, max_depth) < 0) return "nested deeper than " + std::to_string(max_depth) + " levels";
  try {
    const JsonStop never;
    ReadEvents events(nullptr, never);
    if (JsonValue::sax_parse(utf8.data(), utf8.data() + utf8.size(), &events)) return {};
    return events.error().empty() ? std::string("stopped") : plain_error(events.error());
  } catch (const std::exception& error) {
    return error.what();
  }
}

std::string write_json(const JsonValue& value) {
  std::string out;
  write_value(out, value);
  return out;
}

std::string number_text(double number) {
  if (!std::isfinite(number)) return {};
  std::string out;
  write_number(out, number);
  return out;
}

}  // namespace lirova
