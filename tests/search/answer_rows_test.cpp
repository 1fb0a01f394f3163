// From an answer's text to the rows of the list: the same rows JsonDocument's
// paths give, but in one pass, with a bounded page, and stoppable.
#include "search/answer_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "json/json_document.h"
#include "json/json_text.h"
#include "text/text.h"

namespace lirova {
namespace {

using Cells = std::array<Text, 4>;

Cells cells_of(const Song& row) { return {row.title, row.singer, row.url, row.lyrics}; }

struct Rows {
  bool read = false;
  std::vector<Cells> rows;
  bool cut = false;
};

// What the paths of a parsed JsonDocument give: length of data, then
// data[k].title and the others, k below max_rows.
Rows through_the_document(const Text& answer, std::size_t max_rows) {
  Rows out;
  JsonDocument document;
  if (!document.parse(answer)) return out;
  out.read = true;
  const auto count = static_cast<std::size_t>(std::max(document.length("data"), 0));
  out.cut = count > max_rows;
  for (std::size_t k = 0; k < std::min(count, max_rows); ++k) {
    const Text element = "data[" + std::to_string(k) + "].";
    out.rows.push_back({document.get_value(element + "title"), document.get_value(element + "author"),
                        document.get_value(element + "url"), document.get_value(element + "lrc")});
  }
  return out;
}

Rows through_the_reader(const Text& answer, std::size_t max_rows) {
  Rows out;
  const AnswerRows read = read_answer_rows(answer, max_rows);
  out.read = read.reading == AnswerReading::Rows;
  out.cut = read.cut;
  for (const Song& row : read.rows) out.rows.push_back(cells_of(row));
  return out;
}

TEST(AnswerRows, GiveWhatTheDocumentsPathsGive) {
  const Text answers[] = {
      R"({"code":200,"data":[{"title":"a","author":"b","url":"http://m/1.mp3","lrc":"[00:01.00]x"},{"url":"u"}]})",
      // Scalars and structures in the cells; elements that are no object.
      R"({"data":[{"title":1.5e3,"author":true,"url":null,"lrc":-0},[1,2],"x",7,null,{"title":{"b":1,"b":[2,{}]}},)"
      R"({"x":{"title":"not this"},"title":12345678901234567890123}]})",
      // A name given twice keeps its last value, data included.
      R"({"data":[{"title":"first","title":"second"}],"x":1,"data":[{"title":"c"},{}]})",
      R"({"data":[{"title":"a"}],"data":"ab"})",
      // An object in data's place: data[k] is its member named k.
      R"({"data":{"1":{"title":"one"},"0":{"title":"zero"},"01":{"title":"x"},"0":{"author":"again"},"9":{}}})",
      R"({"data":{"5":{"title":"past the count"}}})",
      // A string in data's place counts its UTF-16 units.
      R"({"data":"ab\ud83d\ude00"})",
      R"({"data":5})",
      R"({"data":null})",
      R"({"data":[]})",
      R"({"other":[{"title":"a"}],"nested":{"data":[{"title":"b"}]}})",
      R"([{"data":[{"title":"a"}]}])",
      R"("data")",
      R"({"data":[{"title":"\u6674\u5929","author":"\ud83d\ude00","url":"tab\there"}]})",
      gbk(R"({"data":[{"title":"晴天","author":"周杰伦"}]})"),
      // Not JSON texts, or null.
      "null",
      "",
      R"({"data":[1])",
      R"({"data":[1]} x)",
      R"({"data":[1e999]})",
      Text(R"({"data":[{"title":"a)") + '\0' + R"("}]})",
      R"({"data":[{"title":)" + Text(600, '[') + Text(600, ']') + "}]}",
  };
  for (const Text& answer : answers) {
    for (const std::size_t max_rows : {kMaxRowsPerPage, std::size_t{2}, std::size_t{0}}) {
      SCOPED_TRACE(answer + " / " + std::to_string(max_rows));
      const Rows expected = through_the_document(answer, max_rows);
      const Rows read = through_the_reader(answer, max_rows);
      EXPECT_EQ(read.read, expected.read);
      EXPECT_EQ(read.rows, expected.rows);
      EXPECT_EQ(read.cut, expected.cut);
    }
  }
}

std::string array_of_zeros(std::size_t count) {
  std::string zeros(2 * count - 1, ',');
  for (std::size_t i = 0; i < zeros.size(); i += 2) zeros[i] = '0';
  return R"({"data":[)" + zeros + "]}";
}

TEST(HugeAnswers, AnArrayOfManyElementsGivesOnePageOfRows) {
  const AnswerRows read = read_answer_rows(array_of_zeros(300'000));
  EXPECT_EQ(read.reading, AnswerReading::Rows);
  EXPECT_EQ(read.rows.size(), kMaxRowsPerPage);
  EXPECT_TRUE(read.cut);
}

TEST(HugeAnswers, AnObjectOfManyMembersIsReadInOnePass) {
  // A walk of the members for each name would take hours here.
  constexpr int kMembers = 100'000;
  std::string json = R"({"data":{)";
  for (int i = kMembers - 1; i >= 0; --i) {
    json += "\"" + std::to_string(i) + R"(":{"title":"t)" + std::to_string(i) + "\"}";
    json += i > 0 ? "," : "}}";
  }
  const AnswerRows read = read_answer_rows(json);
  ASSERT_EQ(read.reading, AnswerReading::Rows);
  ASSERT_EQ(read.rows.size(), kMaxRowsPerPage);
  EXPECT_TRUE(read.cut);
  EXPECT_EQ(read.rows.front().title, "t0");
  EXPECT_EQ(read.rows.back().title, "t" + std::to_string(kMaxRowsPerPage - 1));

  // The document reads the same object in one pass too, names given twice included.
  JsonDocument document;
  ASSERT_TRUE(document.parse(json.substr(0, json.size() - 2) + R"(,"7":{"title":"again"}}})"));
  EXPECT_EQ(document.length("data"), kMembers);
  EXPECT_EQ(document.get_value("data.7.title"), "again");
  std::vector<Text> names;
  document.keys(names, "data");
  EXPECT_EQ(names.at(kMembers - 8), "7");
}

TEST(HugeAnswers, CellsHoldingTooManyValuesRefuseTheAnswer) {
  std::string cell = "[0";
  for (std::size_t i = 1; i <= kMaxCellValues; ++i) cell += ",0";
  cell += "]";
  EXPECT_EQ(read_answer_rows(R"({"data":[{"title":)" + cell + "}]}").reading, AnswerReading::TooLarge);
  // The same values elsewhere in the answer are skipped, not built.
  EXPECT_EQ(read_answer_rows(R"({"data":[{"other":)" + cell + "}]}").reading, AnswerReading::Rows);
}

TEST(HugeAnswers, AStopRequestEndsTheReadingWithinAFewThousandValues) {
  const std::string answer = array_of_zeros(200'000);
  int asked = 0;
  const JsonStop stop_at_third = [&] { return ++asked == 3; };
  EXPECT_EQ(read_answer_rows(answer, kMaxRowsPerPage, stop_at_third).reading, AnswerReading::Stopped);
  EXPECT_EQ(asked, 3);

  asked = 0;
  EXPECT_FALSE(read_json(answer, JsonDocument::kMaxDepth, stop_at_third).has_value());
  EXPECT_EQ(asked, 3);

  // Unstopped, it is asked all along and the answer reads.
  int asked_all = 0;
  EXPECT_EQ(read_answer_rows(answer, kMaxRowsPerPage, [&] { return ++asked_all < 0; }).reading, AnswerReading::Rows);
  EXPECT_GT(asked_all, 10);
}

}  // namespace
}  // namespace lirova
