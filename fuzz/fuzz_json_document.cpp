// JsonDocument: parse a text, then run a sequence of path operations that the
// rest of the input picks. Input: the JSON text, optionally followed by a NUL
// byte and the bytes that drive the operations.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "json/json_document.h"
#include "text/text.h"

namespace {

using lirova::JsonDocument;
using lirova::Text;

// Compact JSON must read back as itself.
void check_round_trip(const JsonDocument& doc) {
  // Compares text with text, not document with document: what is written must parse and be written
  // again byte for byte. It holds for a null document too, which is written as null.
  const Text once = doc.to_json();
  JsonDocument again;
  again.parse(once);
  FUZZ_CHECK(again.to_json() == once);
}

// The read methods must agree with each other on any path, malformed ones included. Where the type
// is null, the property counts as absent and its value is empty, while the length is never
// negative.
void check_reads(const JsonDocument& doc, const Text& path) {
  const int type = doc.type_of(path);
  FUZZ_CHECK(type == 0 || type == 2 || type == 4 || type == 5 || type == 6 || type == -1);
  FUZZ_CHECK(doc.has_property(path) == (type != JsonDocument::kTypeNull));
  FUZZ_CHECK(doc.length(path) >= 0);
  if (type == JsonDocument::kTypeNull) FUZZ_CHECK(doc.get_value(path).empty());
  // The leftover entry shows whether keys replaces the vector's content. If it only appended, two
  // names would leave three entries and the returned count would not match.
  std::vector<Text> names{"stale"};
  FUZZ_CHECK(doc.keys(names, path) == static_cast<std::int32_t>(names.size()));
}

// Besides plain names there are some that look like indexes, 0 and -1, and one of two non-ASCII
// bytes in GBK.
Text name_segment(FuzzedDataProvider& in) {
  static const Text kNames[] = {"data", "title", "author", "url", "a", "b", "0", "\xD6\xD0" /* 中 */, "-1"};
  return kNames[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kNames) - 1)];
}

// One draw in five takes any 64-bit number, far beyond the 32-bit indexes used elsewhere; three in
// five stay between 0 and 5, where small arrays have elements.
Text index_segment(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 4)) {
    case 0: return "[" + std::to_string(in.ConsumeIntegral<std::uint64_t>()) + "]";
    case 1: return "[" + in.ConsumeRandomLengthString(6) + "]";  // mostly malformed
    default: return "[" + std::to_string(in.ConsumeIntegralInRange(0, 5)) + "]";
  }
}

Text make_path(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0: return {};
    case 1: return in.ConsumeRandomLengthString(24);
    default: {
      // Index segments are joined without a dot, names with one unless they come first: data, 3
      // and title give data[3].title. A path may also start with an index.
      Text path;
      const int segments = in.ConsumeIntegralInRange(1, 5);
      for (int i = 0; i < segments; ++i) {
        if (in.ConsumeBool()) {
          path += index_segment(in);
        } else {
          if (i > 0) path += ".";
          path += name_segment(in);
        }
      }
      return path;
    }
  }
}

Text make_value(FuzzedDataProvider& in) {
  // Mostly complete JSON values of each kind. The empty text and the last two, an open brace and a
  // cut-off null, are there to be refused when read as JSON.
  static const Text kFragments[] = {
      "",
      "{}",
      "[]",
      "null",
      "true",
      "false",
      "1",
      "-0.5e3",
      "\"s\"",
      "{\"title\":\"A\"}",
      "[1,[2,[3]]]",
      "{\"data\":[{\"title\":\"\\u6674\",\"url\":\"http://x/\"}]}",
      "\"\\ud83d\\ude00\"",
      "{",
      "nul",
  };
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: return kFragments[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kFragments) - 1)];
    case 1: {
      // Around the nesting bound.
      const std::size_t depth = in.ConsumeIntegralInRange<std::size_t>(0, JsonDocument::kMaxDepth + 8);
      return Text(depth, '[') + Text(depth, ']');
    }
    default: return in.ConsumeRandomLengthString(64);
  }
}

std::int32_t make_index(FuzzedDataProvider& in) {
  // Half of the indexes fall just around the ends of a short array, negatives included; the rest
  // may be any 32-bit value.
  if (in.ConsumeBool()) return in.ConsumeIntegralInRange<std::int32_t>(-4, 8);
  return in.ConsumeIntegral<std::int32_t>();
}

// NaN and the infinities get cases of their own because JSON has no way to write them, yet the
// document must still read back after set_number has been given one.
double make_number(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: return std::numeric_limits<double>::quiet_NaN();
    case 1:
      return in.ConsumeBool() ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    default: return in.ConsumeFloatingPoint<double>();
  }
}

// Reads of the search handler: the data array and each row's three members.
void read_like_the_search(const JsonDocument& doc) {
  const std::int32_t count = doc.length("data");
  // The cap bounds the work for a long array at 64 * 3 = 192 reads.
  for (std::int32_t i = 0; i < count && i < 64; ++i) {
    const Text element = "data[" + lirova::decimal(i) + "].";
    for (const char* member : {"title", "author", "url"}) (void)doc.get_value(element + member);
  }
}

// Runs one operation picked by the input. Most results are dropped, as the point is that the call
// returns; the checks at the end of the run cover what it did to the document.
void run_operation(JsonDocument& doc, FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 21)) {
    case 0: {
      // Path and value are drawn before the call because C++ leaves the order of argument
      // evaluation open. Drawn inside it, the same input could mean different operations under
      // different compilers.
      const Text path = make_path(in);
      const Text value = make_value(in);
      doc.set_property(path, value, in.ConsumeBool());
      break;
    }
    case 1: {
      const Text path = make_path(in);
      doc.set_property_json(path, make_value(in));
      break;
    }
    case 2: {
      const Text path = make_path(in);
      doc.set_number(path, make_number(in));
      break;
    }
    case 3: {
      const double number = doc.get_number(make_path(in));
      (void)number;
      break;
    }
    case 4: (void)doc.get_json(make_path(in)); break;
    case 5: {
      const Text path = make_path(in);
      (void)doc.get_value(path, in.ConsumeBool());
      break;
    }
    case 6: {
      // A deep copy: changing it leaves the original alone.
      const JsonDocument copy = doc.get_document(make_path(in));
      const Text before = doc.to_json();
      // This is a second handle on the copy's content, so the changes below reach copy as well.
      // The original must still match the text taken before them.
      JsonDocument changed = copy;
      changed.set_property("a", "x");
      changed.append("y");
      FUZZ_CHECK(doc.to_json() == before);
      check_round_trip(copy);
      break;
    }
    case 7: FUZZ_CHECK(doc.length(make_path(in)) >= 0); break;
    case 8: {
      const Text value = make_value(in);
      const Text path = make_path(in);
      doc.append(value, path, in.ConsumeBool());
      break;
    }
    case 9: {
      const std::int32_t index = make_index(in);
      // Whatever the index, one outside the array included, the result must be a document that can
      // be written and read back.
      check_round_trip(doc.get_element_document(index, make_path(in)));
      break;
    }
    case 10: {
      const std::int32_t index = make_index(in);
      const Text path = make_path(in);
      (void)doc.get_element_value(index, path, in.ConsumeBool());
      break;
    }
    case 11: {
      const std::int32_t index = make_index(in);
      const Text value = make_value(in);
      doc.set_element(index, value, in.ConsumeBool());
      break;
    }
    case 12: doc.remove_element(make_index(in)); break;
    // The range reaches one past both ends of the type codes that check_reads accepts, -1 to 6.
    case 13: doc.reset_root(in.ConsumeIntegralInRange(-2, 7)); break;
    case 14: {
      const Text value = make_value(in);
      doc.set_root(value, in.ConsumeBool());
      break;
    }
    // Three of the 22 numbers lead here, so the read checks run more often than any single change.
    case 15:
    case 16:
    case 17: check_reads(doc, make_path(in)); break;
    case 18: doc.clear(); break;
    case 19: {
      // A copy shares the content both ways.
      JsonDocument handle = doc;
      handle.set_property(make_path(in), make_value(in), true);
      FUZZ_CHECK(handle.to_json() == doc.to_json());
      break;
    }
    case 20: {
      const bool parsed = doc.parse(make_value(in));
      // A failed parse must not keep the old content: the root has to be null then. The text null
      // therefore also counts as not parsed.
      FUZZ_CHECK(parsed == (doc.type_of() != JsonDocument::kTypeNull));
      break;
    }
    default: doc.initialise(); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  // Without a NUL, nul is npos and substr takes the whole input.
  const Text text = input.substr(0, nul);

  JsonDocument doc;
  const bool parsed = doc.parse(text);
  FUZZ_CHECK(parsed == (doc.type_of() != JsonDocument::kTypeNull));
  if (!parsed) FUZZ_CHECK(doc.to_json() == "null");
  check_round_trip(doc);
  read_like_the_search(doc);
  if (nul == std::string::npos) return 0;

  // The bytes after the NUL drive the operations. For an input of five bytes with the NUL at
  // position 2, two are left; with the NUL last there are none and the loop does not run.
  FuzzedDataProvider in(data + nul + 1, size - nul - 1);
  // Stops once the bytes run out, since the provider would then return fixed values and repeat one
  // operation. The limit of 64 keeps long inputs fast.
  for (int step = 0; step < 64 && in.remaining_bytes() > 0; ++step) run_operation(doc, in);
  check_round_trip(doc);
  read_like_the_search(doc);
  return 0;
}
