// The answer side of a search, through the code the query and load-more
// handlers use: content decoding and charset choice (answer_text), the rows
// (read_answer_rows) and their listing (list_page) in the logic's song list,
// shown by the in-memory window system. The rows must be those JsonDocument's
// paths give.
// Input: a response head (status line and header lines), an empty line, and
// the body; without an empty line the whole input is the body. An input of
// odd length appends to a list that already holds a row, as a load-more does.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "fuzz_check.h"
#include "json/json_document.h"
#include "search/search_answer.h"
#include "support/fake_window_system.h"
#include "text/text.h"
#include "ui/controls.h"
#include "ui/main_window.h"

namespace {

namespace mw = lirova::ui::main_window;
using lirova::Text;

// A smaller cap than the handlers' keeps each run quick; the code is the same.
constexpr std::size_t kCap = std::size_t{1} << 20;

lirova::HttpResponse response_from(const std::string& input) {
  lirova::HttpResponse response;
  const std::size_t blank = input.find("\r\n\r\n");
  if (blank == std::string::npos) {
    response.body = input;
  } else {
    response.raw_headers = input.substr(0, blank + 2);
    response.body = input.substr(blank + 4);
  }
  return response;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const bool load_more = size % 2 == 1;

  lirova::SearchState search;
  lirova::ui::FakeWindowSystem ws;
  ws.result_list().show_list(&search.results);
  ws.load_window(lirova::ui::WindowId::Main);
  if (load_more) ws.add_row(search, {"1", "t", "s", "http://m.example/1.mp3"});

  const Text text = lirova::answer_text(response_from(input), kCap);
  FUZZ_CHECK(text.size() <= kCap);

  lirova::AnswerRows answer = lirova::read_answer_rows(text);
  lirova::JsonDocument document;
  const bool parsed = document.parse(text);
  FUZZ_CHECK((answer.reading == lirova::AnswerReading::Rows) == parsed);
  if (!parsed) return 0;
  const std::int32_t length = document.length("data");
  const std::size_t count = length > 0 ? static_cast<std::size_t>(length) : 0;
  FUZZ_CHECK(answer.rows.size() == std::min(count, lirova::kMaxRowsPerPage));
  FUZZ_CHECK(answer.cut == (count > lirova::kMaxRowsPerPage));
  for (std::size_t k = 0; k < answer.rows.size(); ++k) {
    const Text element = "data[" + lirova::decimal(static_cast<long long>(k)) + "].";
    const lirova::Song& row = answer.rows[k];
    FUZZ_CHECK(row.title == document.get_value(element + "title"));
    FUZZ_CHECK(row.singer == document.get_value(element + "author"));
    FUZZ_CHECK(row.url == document.get_value(element + "url"));
    FUZZ_CHECK(row.lyrics == document.get_value(element + "lrc"));
  }

  if (!load_more) lirova::ui::clear_result_list(ws, search);
  const std::size_t before = search.results.size();
  const std::size_t page_rows = answer.rows.size();
  const std::size_t appended = lirova::ui::list_page(search.results, ws.result_list(), std::move(answer.rows));
  FUZZ_CHECK(appended == page_rows);
  const auto rows = ws.rows(mw::result_list);
  FUZZ_CHECK(rows.size() == before + appended);
  FUZZ_CHECK(ws.list_reports_out_of_step() == 0);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    FUZZ_CHECK(rows[r][0] == lirova::decimal(static_cast<long long>(r) + 1));
  }
  return 0;
}
