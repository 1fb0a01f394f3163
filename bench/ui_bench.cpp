// A search from the query button to filled rows, against a bare libcurl POST
// of the same request; and a long run of load-mores, page by page.
// Both talk to an in-process cpp-httplib server on 127.0.0.1.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench_support.h"
#include "search/search_answer.h"
#include "support/fake_window_system.h"
#include "text/text.h"
#include "ui/background_search_client.h"
#include "ui/controls.h"
#include "ui/main_window.h"

namespace {

namespace mw = lirova::ui::main_window;
using lirova::ui::FakeWindowSystem;

constexpr int kSongsPerPage = 20;
// One query plus fifty load-mores make 51 pages of 20, so a complete run ends with 1020 rows.
constexpr int kLoadMores = 50;

// Built on the first call and kept until the process ends, so all benchmarks here share one
// server. Each of them asks for it before its timed loop, which keeps the start-up out of the
// measured time.
lirova::bench::BenchAggregator& aggregator() {
  static lirova::bench::BenchAggregator instance(kSongsPerPage);
  return instance;
}

// Window, client and search state are set up once. From the second iteration on, a query therefore
// starts with the previous rows still listed, and the size check fails if those rows were kept
// beside the new ones.
void BM_QueryToRowsFilled(benchmark::State& state) {
  const lirova::Settings& settings = aggregator().settings();
  FakeWindowSystem ws(settings);
  lirova::ui::BackgroundSearchClient client(ws.background(), settings);
  lirova::SearchState search;
  search.client = &client;
  ws.result_list().show_list(&search.results);
  ws.load_window(lirova::ui::WindowId::Main);
  ws.set_text(mw::search_box, lirova::gbk("晴天"));
  for (auto _ : state) {
    lirova::ui::run_query(ws, search);
    if (search.results.size() != kSongsPerPage) state.SkipWithError("rows not filled");
  }
}
// Real time is used because the main thread's CPU time would leave out the waiting for the server.
BENCHMARK(BM_QueryToRowsFilled)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The part of a query after the answer has arrived: charset choice, parse, rows.
void BM_AnswerToRows(benchmark::State& state) {
  lirova::HttpResponse response;
  // Made once before the loop, so building the JSON is not part of the measured time.
  response.body = lirova::bench::songs_answer_json(kSongsPerPage);
  FakeWindowSystem ws;
  lirova::SearchState search;
  ws.result_list().show_list(&search.results);
  ws.load_window(lirova::ui::WindowId::Main);
  for (auto _ : state) {
    lirova::AnswerRows answer = lirova::read_answer_rows(lirova::answer_text(response));
    // Empties the list before the page is added; otherwise each iteration would add to a list
    // twenty rows longer than the last.
    lirova::ui::clear_result_list(ws, search);
    benchmark::DoNotOptimize(lirova::ui::list_page(search.results, ws.result_list(), std::move(answer.rows)));
  }
}
BENCHMARK(BM_AnswerToRows)->Unit(benchmark::kMicrosecond);

// The same POST with nothing around it.
void BM_BareCurlPost(benchmark::State& state) {
  const lirova::Settings& settings = aggregator().settings();
  // Composed once, outside the loop, from a default search state. The loop then times only the
  // transfer, not the encoding of the keyword.
  const lirova::SearchRequest request = lirova::compose_search_request(
      lirova::gbk("晴天"), lirova::SearchState{}, settings.api_host, settings.api_origin, settings.api_referer);
  // Every post in the loop uses this list, so it is freed only once the loop is over.
  curl_slist* headers = lirova::bench::header_list(request.headers);
  for (auto _ : state) {
    const std::string body = lirova::bench::bare_post(settings.api_url, request.body, headers);
    if (body.empty()) state.SkipWithError("request failed");
    benchmark::DoNotOptimize(body);
  }
  curl_slist_free_all(headers);
}
BENCHMARK(BM_BareCurlPost)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One query, then fifty load-mores; the counters give the mean time of the
// first and the last load-more (and of the first and last five) over all runs.
void BM_FiftyLoadMores(benchmark::State& state) {
  const lirova::Settings& settings = aggregator().settings();
  // Slot i sums the time of load-more i over all iterations; the division comes at the end.
  std::vector<double> page_us(kLoadMores, 0.0);
  std::int64_t runs = 0;
  for (auto _ : state) {
    // Everything is built anew in each iteration, so load-more i starts from 20 * (i + 1) rows
    // every time and the slots stay comparable.
    FakeWindowSystem ws(settings);
    lirova::ui::BackgroundSearchClient client(ws.background(), settings);
    lirova::SearchState search;
    search.client = &client;
    ws.result_list().show_list(&search.results);
    ws.load_window(lirova::ui::WindowId::Main);
    ws.set_text(mw::search_box, lirova::gbk("晴天"));
    lirova::ui::run_query(ws, search);
    for (int i = 0; i < kLoadMores; ++i) {
      const auto start = std::chrono::steady_clock::now();
      lirova::ui::load_more(ws, search);
      const auto end = std::chrono::steady_clock::now();
      page_us[static_cast<std::size_t>(i)] += std::chrono::duration<double, std::micro>(end - start).count();
    }
    if (search.results.size() != kSongsPerPage * (kLoadMores + 1)) state.SkipWithError("rows missing");
    ++runs;
  }
  if (runs == 0) return;
  // Mean of the slots from `from` up to but not including `to`, per load-more. With two runs,
  // mean(0, 5) divides its sum by 2 and then by 5.
  auto mean = [&](int from, int to) {
    double sum = 0;
    for (int i = from; i < to; ++i) sum += page_us[static_cast<std::size_t>(i)];
    return sum / static_cast<double>(runs) / (to - from);
  };
  state.counters["first_page_us"] = mean(0, 1);
  state.counters["last_page_us"] = mean(kLoadMores - 1, kLoadMores);
  state.counters["first5_page_us"] = mean(0, 5);
  state.counters["last5_page_us"] = mean(kLoadMores - 5, kLoadMores);
}
BENCHMARK(BM_FiftyLoadMores)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // libcurl's global set-up comes before the benchmarks, and so before the server they create on
  // first use.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  curl_global_cleanup();
  return 0;
}
