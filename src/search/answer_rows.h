// From the JSON text of an answer to the rows of the result list, in one
// pass and in bounded memory: only the rows listed are kept, and of each
// element of data only the members a row shows. The rows are those that
// JsonDocument's parse, length("data") and get_value("data[k].title") give.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "json/json_text.h"
#include "music/song.h"
#include "text/text.h"

namespace lirova {

// No real answer comes near these: an aggregator's page holds tens of songs.
// Rows one answer may list; the rest of it is read but not kept.
constexpr std::size_t kMaxRowsPerPage = 10'000;
// Rows the result list may hold after load-mores.
constexpr std::size_t kMaxListedRows = 100'000;
// JSON values the cells of one answer may hold in all, where a cell holds an
// array or an object (shown as its JSON text); past it the answer is refused.
constexpr std::size_t kMaxCellValues = 1'000'000;

enum class AnswerReading {
  Rows,      // a JSON text other than null: its rows (none when it has no data)
  NotJson,   // not a JSON text, nested too deep, or null
  TooLarge,  // the cells would pass kMaxCellValues
  Stopped,   // stop said so
};

struct AnswerRows {
  AnswerReading reading = AnswerReading::NotJson;
  // title, singer, url and lyrics from data[k].title, .author, .url and .lrc;
  // the service is left to the caller, who knows whom it asked.
  std::vector<Song> rows;  // at most max_rows
  bool cut = false;        // the answer holds more rows than max_rows
};

// The rows of an answer given as Text (GB18030), as the search handlers list
// them: one per element of data, cells as get_value gives them (a missing
// member gives empty Text), at most max_rows of them. stop is asked now and
// then. Linear in the length of the text; never throws.
AnswerRows read_answer_rows(const Text& answer, std::size_t max_rows = kMaxRowsPerPage, const JsonStop& stop = {});

}  // namespace lirova
