// A search from the query button to filled rows, against a bare libcurl POST
// of the same request; and a long run of load-mores, page by page.
// Both talk to an in-process cpp-httplib server on 127.0.0.1.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <string>
#include <vector>

#include "search/search_answer.h"
#include "support/fake_window_system.h"
#include "support/local_http_servers.h"
#include "text/text.h"
#include "ui/controls.h"
#include "ui/main_window.h"

namespace {

namespace mw = lirova::ui::main_window;
using lirova::ui::FakeWindowSystem;

constexpr int kSongsPerPage = 20;
constexpr int kLoadMores = 50;

std::string twenty_songs() {
  std::string json = R"({"code":200,"data":[)";
  for (int i = 1; i <= kSongsPerPage; ++i) {
    const std::string n = std::to_string(i);
    if (i > 1) json += ",";
    json += R"({"type":"netease","link":"http://music.example/song?id=)" + n + R"(","songid":)" + n +
            R"(,"title":"晴天 )" + n + R"(","author":"周杰伦","lrc":"","url":"http://m.example/)" + n +
            R"(.mp3","pic":"http://m.example/)" + n + R"(.jpg"})";
  }
  return json + "]}";
}

class Aggregator {
 public:
  Aggregator()
      : answer_(twenty_songs()), server_([this](httplib::Server& s) {
          s.Post("/", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(answer_, "application/json");
          });
        }) {
    settings_.api_url = server_.url("");
    settings_.api_host = "music.example";
    settings_.api_origin = "http://music.example";
    settings_.api_referer = "music.example";
  }
  const lirova::Settings& settings() const { return settings_; }

 private:
  std::string answer_;
  lirova::testing::LocalHttpServer server_;
  lirova::Settings settings_;
};

Aggregator& aggregator() {
  static Aggregator instance;
  return instance;
}

void BM_QueryToRowsFilled(benchmark::State& state) {
  const lirova::Settings& settings = aggregator().settings();
  FakeWindowSystem ws(settings);
  ws.load_window(lirova::ui::WindowId::Main);
  ws.set_text(mw::编辑框1, lirova::gbk("晴天"));
  lirova::SearchState search;
  for (auto _ : state) {
    lirova::ui::run_query(ws, search, settings);
    if (ws.list_row_count(mw::超级列表框1) != kSongsPerPage) state.SkipWithError("rows not filled");
  }
}
BENCHMARK(BM_QueryToRowsFilled)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The part of a query after the answer has arrived: charset choice, parse, rows.
void BM_AnswerToRows(benchmark::State& state) {
  lirova::HttpResponse response;
  response.body = twenty_songs();
  FakeWindowSystem ws;
  ws.load_window(lirova::ui::WindowId::Main);
  lirova::SearchState search;
  for (auto _ : state) {
    lirova::JsonDocument answer;
    answer.parse(lirova::answer_text(response));
    lirova::ui::clear_result_list(ws, search);
    benchmark::DoNotOptimize(lirova::ui::append_answer_rows(ws, search, answer));
  }
}
BENCHMARK(BM_AnswerToRows)->Unit(benchmark::kMicrosecond);

size_t collect(char* data, size_t size, size_t count, void* sink) {
  static_cast<std::string*>(sink)->append(data, size * count);
  return size * count;
}

// The same POST with nothing around it: one easy handle per request, as the
// application's client does.
void BM_BareCurlPost(benchmark::State& state) {
  const lirova::Settings& settings = aggregator().settings();
  const lirova::SearchRequest request =
      lirova::compose_search_request(lirova::gbk("晴天"), lirova::SearchState{}, settings.api_host,
                                     settings.api_origin, settings.api_referer);
  curl_slist* headers = nullptr;
  for (const lirova::Text& line : lirova::split(request.headers, "\r\n")) headers = curl_slist_append(headers, line.c_str());
  std::string body;
  for (auto _ : state) {
    body.clear();
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, settings.api_url.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    if (curl_easy_perform(curl) != CURLE_OK || body.empty()) state.SkipWithError("request failed");
    curl_easy_cleanup(curl);
    benchmark::DoNotOptimize(body);
  }
  curl_slist_free_all(headers);
}
BENCHMARK(BM_BareCurlPost)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One query, then fifty load-mores; the counters give the mean time of the
// first and the last load-more (and of the first and last five) over all runs.
void BM_FiftyLoadMores(benchmark::State& state) {
  const lirova::Settings& settings = aggregator().settings();
  std::vector<double> page_us(kLoadMores, 0.0);
  std::int64_t runs = 0;
  for (auto _ : state) {
    FakeWindowSystem ws(settings);
    ws.load_window(lirova::ui::WindowId::Main);
    ws.set_text(mw::编辑框1, lirova::gbk("晴天"));
    lirova::SearchState search;
    lirova::ui::run_query(ws, search, settings);
    for (int i = 0; i < kLoadMores; ++i) {
      const auto start = std::chrono::steady_clock::now();
      lirova::ui::load_more(ws, search, settings);
      const auto end = std::chrono::steady_clock::now();
      page_us[static_cast<std::size_t>(i)] += std::chrono::duration<double, std::micro>(end - start).count();
    }
    if (ws.list_row_count(mw::超级列表框1) != kSongsPerPage * (kLoadMores + 1)) state.SkipWithError("rows missing");
    ++runs;
  }
  if (runs == 0) return;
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
  curl_global_init(CURL_GLOBAL_DEFAULT);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  curl_global_cleanup();
  return 0;
}
