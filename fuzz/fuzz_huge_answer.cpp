// Huge answers that are valid JSON, through the code that turns a search
// answer into listed rows (read_answer_rows, list_page).
//
// The input is a recipe, not the answer: a few bytes grow into up to 4 MiB
// of JSON by repetition counts (arrays of thousands to millions of the same
// element, objects of as many members with distinct, numbered or repeated
// names), nesting and long strings. The recipe also says how many rows the
// answer holds, which the rows read must match; small answers are also
// checked against JsonDocument's paths. Time and memory are checked by
// libFuzzer's -timeout and -rss_limit_mb (scripts/fuzz.sh sets both).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "fuzz_check.h"
#include "json/json_document.h"
#include "search/answer_rows.h"
#include "support/fake_window_system.h"
#include "text/text.h"
#include "ui/controls.h"
#include "ui/main_window.h"

namespace {

namespace mw = lirova::ui::main_window;
using lirova::Text;

constexpr std::size_t kMaxText = std::size_t{4} << 20;
// Answers up to this size are also read through JsonDocument.
constexpr std::size_t kCheckedAgainstTheDocument = std::size_t{256} << 10;

// What length gives for a value: elements, distinct member names, UTF-16
// units of a string; 0 otherwise.
struct Made {
  std::string text;
  std::size_t length = 0;
  bool is_null = false;
};

struct Recipe {
  FuzzedDataProvider& in;
  std::size_t budget = kMaxText;  // bytes the answer may still grow by
  int deepest = 0;                // nesting of arrays and objects, the root's counted
};

// A count of repetitions: 0 to 4, times a power of two up to 2^22.
std::size_t repetitions(Recipe& r) {
  const auto base = r.in.ConsumeIntegralInRange<std::size_t>(0, 4);
  return base << r.in.ConsumeIntegralInRange(0, 22);
}

// At most as many pieces of `each` bytes as the budget takes.
std::size_t fitting(Recipe& r, std::size_t count, std::size_t each) {
  return std::min(count, r.budget / std::max<std::size_t>(each, 1));
}

Made value(Recipe& r, int depth);

// Elements, or members after their names, joined by commas: one value made
// once and repeated.
Made container(Recipe& r, int depth, bool is_object) {
  r.deepest = std::max(r.deepest, depth + 1);
  const int names = is_object ? r.in.ConsumeIntegralInRange(0, 2) : 0;  // distinct, numbered, one repeated
  const std::size_t wanted = repetitions(r);
  Made element = value(r, depth + 1);
  Made out;
  out.text = is_object ? "{" : "[";
  const std::size_t count = fitting(r, wanted, element.text.size() + (is_object ? 12 : 1));
  out.text.reserve(count * (element.text.size() + (is_object ? 12 : 1)) + 2);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out.text += ',';
    if (is_object) {
      switch (names) {
        case 0: out.text += "\"k" + std::to_string(i) + "\":"; break;
        case 1: out.text += "\"" + std::to_string(count - 1 - i) + "\":"; break;
        default: out.text += "\"0\":"; break;
      }
    }
    out.text += element.text;
  }
  out.text += is_object ? "}" : "]";
  out.length = is_object && names == 2 ? std::min<std::size_t>(count, 1) : count;
  r.budget -= std::min(r.budget, out.text.size());
  return out;
}

// depth: the arrays and objects around the value.
Made value(Recipe& r, int depth) {
  // Deeper than the documents take: such a recipe must be refused, and
  // going on would only spend the stack.
  if (depth > lirova::JsonDocument::kMaxDepth + 2) return Made{"0"};
  static constexpr std::string_view kNumbers[] = {"0", "-0", "1.5e3", "12345678901234567890123", "-7", "1e-7", "3.0"};
  // The strings and their length in UTF-16 units.
  static constexpr std::pair<std::string_view, std::size_t> kStrings[] = {
      {R"("")", 0},
      {R"("Song")", 4},
      {"\"\xE6\x99\xB4\xE5\xA4\xA9\"", 2},
      {R"("\u6674\u5929")", 2},
      {R"("\ud83d\ude00")", 2},
      {"\"\xF0\x9F\x98\x80\"", 2},
      {R"("tab\t\"q\"")", 7},
      {R"("[00:01.00]la")", 12},
  };
  switch (r.in.ConsumeIntegralInRange(0, 9)) {
    case 0: return Made{"null", 0, true};
    case 1: return Made{r.in.ConsumeBool() ? "true" : "false"};
    case 2: return Made{std::string(kNumbers[r.in.ConsumeIntegralInRange<std::size_t>(0, std::size(kNumbers) - 1)])};
    case 3: {
      const auto& [text, units] = kStrings[r.in.ConsumeIntegralInRange<std::size_t>(0, std::size(kStrings) - 1)];
      return Made{std::string(text), units};
    }
    case 4: {
      // A long string of one character.
      const std::size_t units = fitting(r, repetitions(r) * 16, 1);
      r.budget -= units;
      Made out{"\"" + std::string(units, r.in.ConsumeBool() ? 'x' : ' ') + "\"", units};
      return out;
    }
    case 5:
    case 6: return container(r, depth, false);
    case 7:
    case 8: return container(r, depth, true);
    default: {
      // A song: some of the members a row shows, each any value.
      static constexpr std::string_view kMembers[] = {"title", "author", "url", "lrc", "other"};
      r.deepest = std::max(r.deepest, depth + 1);
      Made out{"{"};
      for (const std::string_view member : kMembers) {
        if (!r.in.ConsumeBool()) continue;
        if (out.length > 0) out.text += ',';
        ++out.length;
        out.text += "\"" + std::string(member) + "\":" + value(r, depth + 1).text;
      }
      out.text += "}";
      return out;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  Recipe recipe{in};
  const int shape = in.ConsumeIntegralInRange(0, 2);
  Made data_value = value(recipe, shape == 2 ? 0 : 1);
  std::string answer;
  bool answer_is_null = false;
  switch (shape) {
    case 0: answer = R"({"code":200,"data":)" + data_value.text + "}"; break;
    case 1: {
      // data given twice: the second counts.
      Made first = std::move(data_value);
      data_value = value(recipe, 1);
      answer = R"({"data":)" + first.text + R"(,"other":1,"data":)" + data_value.text + "}";
      break;
    }
    default:
      // Anything else at the root: no rows, or no answer at all for null.
      answer = data_value.text;
      answer_is_null = data_value.is_null;
      data_value = Made{};
  }
  const bool too_deep = recipe.deepest > lirova::JsonDocument::kMaxDepth;

  const lirova::AnswerRows read = lirova::read_answer_rows(answer);
  if (too_deep || answer_is_null) {
    FUZZ_CHECK(read.reading == lirova::AnswerReading::NotJson);
    return 0;
  }
  // Structures in the songs' fields may pass the budget, nothing else fails.
  FUZZ_CHECK(read.reading == lirova::AnswerReading::Rows || read.reading == lirova::AnswerReading::TooLarge);
  if (read.reading == lirova::AnswerReading::TooLarge) {
    FUZZ_CHECK(answer.size() > lirova::kMaxCellValues);
    return 0;
  }
  FUZZ_CHECK(read.rows.size() <= lirova::kMaxRowsPerPage);

  if (answer.size() <= kCheckedAgainstTheDocument) {
    lirova::JsonDocument document;
    FUZZ_CHECK(document.parse(answer));
    const std::int32_t length = document.length("data");
    const std::size_t count = length > 0 ? static_cast<std::size_t>(length) : 0;
    FUZZ_CHECK(read.rows.size() == std::min(count, lirova::kMaxRowsPerPage));
    FUZZ_CHECK(read.cut == (count > lirova::kMaxRowsPerPage));
    for (std::size_t k = 0; k < read.rows.size(); k += 1 + k / 8) {
      const Text element = "data[" + lirova::decimal(static_cast<long long>(k)) + "].";
      FUZZ_CHECK(read.rows[k].title == document.get_value(element + "title"));
      FUZZ_CHECK(read.rows[k].singer == document.get_value(element + "author"));
      FUZZ_CHECK(read.rows[k].url == document.get_value(element + "url"));
      FUZZ_CHECK(read.rows[k].lyrics == document.get_value(element + "lrc"));
    }
  } else {
    FUZZ_CHECK(read.rows.size() == std::min(data_value.length, lirova::kMaxRowsPerPage));
    FUZZ_CHECK(read.cut == (data_value.length > lirova::kMaxRowsPerPage));
  }

  // Listed after a row already there, as a load-more does.
  lirova::SearchState search;
  lirova::ui::FakeWindowSystem ws;
  ws.result_list().show_list(&search.results);
  ws.load_window(lirova::ui::WindowId::Main);
  ws.add_row(search, {"1", "t", "s", "http://m.example/1.mp3"});
  const std::size_t rows = read.rows.size();
  lirova::AnswerRows listed = read;
  const std::size_t appended = lirova::ui::list_page(search.results, ws.result_list(), std::move(listed.rows));
  FUZZ_CHECK(appended == rows);
  const auto shown = ws.rows(mw::result_list);
  FUZZ_CHECK(shown.size() == rows + 1);
  FUZZ_CHECK(ws.list_reports_out_of_step() == 0);
  if (rows > 0) FUZZ_CHECK(shown.back()[0] == lirova::decimal(static_cast<long long>(rows + 1)));
  return 0;
}
