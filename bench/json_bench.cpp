// JsonDocument on search answers, beside a bare nlohmann ordered_json parse of
// the same bytes: a 20-song answer parsed and read as the search handler reads
// it (length of data, then title, author and url of each row), and a 10 MB
// answer parsed. After the run the time ratios to the bare parse are printed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "json/json_document.h"

namespace {

using lirova::JsonDocument;
using lirova::Text;

// Chinese escaped the way the aggregator sends it: \uXXXX, ASCII as is.
std::string escaped(std::u16string_view text) {
  std::string out;
  char unit[8];
  for (char16_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      std::snprintf(unit, sizeof unit, "\\u%04x", static_cast<unsigned>(c));
      out += unit;
    }
  }
  return out;
}

std::string song(int n) {
  static const std::u16string kTitles[] = {u"晴天", u"七里香（Live）", u"红豆", u"后来", u"稻香", u"夜曲"};
  static const std::u16string kSingers[] = {u"周杰伦", u"王菲", u"刘若英", u"陈奕迅"};
  static const std::u16string kLine = u"故事的小黄花 从出生那年就飘着";
  const std::string id = std::to_string(100000 + n);
  std::string lrc;
  for (int line = 0; line < 30; ++line) {
    lrc += "[00:" + std::to_string(10 + line) + ".50]" + escaped(kLine) + "\\n";
  }
  return R"({"title":")" + escaped(kTitles[n % 6]) + R"(","author":")" + escaped(kSingers[n % 4]) +
         R"(","url":"http://music.example.com/song/media/outer/url?id=)" + id + R"(.mp3","lrc":")" + lrc +
         R"(","pic":"http://p1.music.example.com/img/)" + id + R"(/109951163076136658.jpg?param=300x300"})";
}

std::string answer(std::size_t min_bytes, int min_songs) {
  std::string text = R"({"code":200,"data":[)";
  for (int n = 0; n < min_songs || text.size() < min_bytes; ++n) {
    if (n > 0) text.push_back(',');
    text += song(n);
  }
  text += R"(],"error":""})";
  return text;
}

const std::string& search_answer() {
  static const std::string kText = answer(0, 20);
  return kText;
}

const std::string& large_answer() {
  static const std::string kText = answer(10 * 1000 * 1000, 0);
  return kText;
}

void set_throughput(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

void bare_parse(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto value = nlohmann::ordered_json::parse(text.data(), text.data() + text.size(), nullptr, false);
    benchmark::DoNotOptimize(value);
  }
  set_throughput(state, text.size());
}

void BM_SearchAnswerRead(benchmark::State& state) {
  const std::string& text = search_answer();
  for (auto _ : state) {
    JsonDocument doc;
    if (!doc.parse(text)) {
      state.SkipWithError("parse failed");
      break;
    }
    const std::int32_t rows = doc.length("data");
    for (std::int32_t i = 0; i < rows; ++i) {
      const Text row = "data[" + std::to_string(i) + "].";
      benchmark::DoNotOptimize(doc.get_value(row + "title"));
      benchmark::DoNotOptimize(doc.get_value(row + "author"));
      benchmark::DoNotOptimize(doc.get_value(row + "url"));
    }
  }
  set_throughput(state, text.size());
}
BENCHMARK(BM_SearchAnswerRead);

void BM_SearchAnswerBareParse(benchmark::State& state) { bare_parse(state, search_answer()); }
BENCHMARK(BM_SearchAnswerBareParse);

void BM_LargeAnswerParse(benchmark::State& state) {
  const std::string& text = large_answer();
  for (auto _ : state) {
    JsonDocument doc;
    benchmark::DoNotOptimize(doc.parse(text));
  }
  set_throughput(state, text.size());
}
BENCHMARK(BM_LargeAnswerParse)->Unit(benchmark::kMillisecond);

void BM_LargeAnswerBareParse(benchmark::State& state) { bare_parse(state, large_answer()); }
BENCHMARK(BM_LargeAnswerBareParse)->Unit(benchmark::kMillisecond);

// Keeps the CPU time of each benchmark (the median over repetitions when
// there are any, else the single run) to print the ratios at the end. CPU time
// rather than wall time: the machine is shared with other builds.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type != Run::RT_Iteration && !median) continue;
      const double seconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      (median ? median_ : single_)[run.run_name.function_name] = seconds;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void print_ratio(const std::string& name, const std::string& baseline) const {
    const auto& times = median_.empty() ? single_ : median_;
    const auto a = times.find(name);
    const auto b = times.find(baseline);
    if (a == times.end() || b == times.end() || b->second <= 0) return;
    std::printf("ratio %s / %s = %.2f (CPU time%s)\n", name.c_str(), baseline.c_str(), a->second / b->second,
                median_.empty() ? "" : ", medians");
  }

 private:
  std::map<std::string, double> median_;
  std::map<std::string, double> single_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("search answer: %zu bytes; large answer: %zu bytes\n", search_answer().size(), large_answer().size());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("BM_SearchAnswerRead", "BM_SearchAnswerBareParse");
  reporter.print_ratio("BM_LargeAnswerParse", "BM_LargeAnswerBareParse");
  benchmark::Shutdown();
  return 0;
}
