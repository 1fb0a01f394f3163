// Search POSTs to a local server: http_request against a bare libcurl easy
// POST of the same bytes, one fresh handle per request in both.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <string>

#include "bench_support.h"
#include "http/http_request.h"
#include "search/search_request.h"
#include "support/local_http_servers.h"

namespace {

using lirova::testing::LocalHttpServer;

constexpr int kRequests = 1000;

std::string search_answer() {
  std::string answer = "{\"code\":200,\"data\":[";
  for (int i = 0; i < 10; ++i) {
    if (i > 0) answer += ",";
    answer += "{\"title\":\"Song " + std::to_string(i) + "\",\"author\":\"Singer\",\"url\":\"http://m.example/" +
              std::to_string(i) + ".mp3\"}";
  }
  return answer + "]}";
}

LocalHttpServer& server() {
  static const std::string answer = search_answer();
  static LocalHttpServer instance([](httplib::Server& s) {
    s.Post("/api/search",
           [](const httplib::Request&, httplib::Response& res) { res.set_content(answer, "application/json"); });
  });
  return instance;
}

const lirova::SearchRequest& search() {
  static const lirova::SearchRequest request = lirova::compose_search_request(
      lirova::gbk("周杰伦"), lirova::SearchState{}, "api.example", "http://www.example", "api.example");
  return request;
}

bool send_with_http_request() {
  lirova::HttpRequest request;
  request.url = server().url("/api/search");
  request.method = lirova::kMethodPost;
  request.post_text = search().body;
  request.headers = search().headers;
  return !lirova::http_request(request).body.empty();
}

// The lines http_request hands to libcurl for the search block.
curl_slist* bare_header_list() {
  curl_slist* list = nullptr;
  for (const std::string& line : lirova::split(search().headers, "\r\n")) {
    if (!line.starts_with("Content-Length:")) list = curl_slist_append(list, line.c_str());
  }
  return curl_slist_append(list, "Expect:");
}

bool send_with_bare_curl(curl_slist* headers, const std::string& url) {
  return !lirova::bench::bare_post(url, search().body, headers).empty();
}

void BM_HttpRequestSearchPost(benchmark::State& state) {
  int failures = 0;
  for (auto _ : state) {
    for (int i = 0; i < kRequests; ++i) failures += send_with_http_request() ? 0 : 1;
  }
  if (failures > 0) state.SkipWithError("a request failed");
}

void BM_BareCurlSearchPost(benchmark::State& state) {
  curl_slist* headers = bare_header_list();
  const std::string url = server().url("/api/search");
  int failures = 0;
  for (auto _ : state) {
    for (int i = 0; i < kRequests; ++i) failures += send_with_bare_curl(headers, url) ? 0 : 1;
  }
  curl_slist_free_all(headers);
  if (failures > 0) state.SkipWithError("a request failed");
}

// Both clients in turns, request by request, so that a busy machine weighs on
// both alike; reports the mean microseconds of each and their ratio.
void BM_InTurnsSearchPost(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  curl_slist* headers = bare_header_list();
  const std::string url = server().url("/api/search");
  Clock::duration ours{};
  Clock::duration bare{};
  int failures = 0;
  for (auto _ : state) {
    for (int i = 0; i < kRequests; ++i) {
      // Who goes first changes every round.
      for (int turn = 0; turn < 2; ++turn) {
        const bool ours_now = (i + turn) % 2 == 0;
        const Clock::time_point start = Clock::now();
        failures += (ours_now ? send_with_http_request() : send_with_bare_curl(headers, url)) ? 0 : 1;
        (ours_now ? ours : bare) += Clock::now() - start;
      }
    }
  }
  curl_slist_free_all(headers);
  if (failures > 0) state.SkipWithError("a request failed");
  const double requests = static_cast<double>(kRequests) * static_cast<double>(state.iterations());
  const double ours_us = std::chrono::duration<double, std::micro>(ours).count() / requests;
  const double bare_us = std::chrono::duration<double, std::micro>(bare).count() / requests;
  state.counters["http_request_us"] = ours_us;
  state.counters["bare_curl_us"] = bare_us;
  state.counters["ratio"] = ours_us / bare_us;
}

// One iteration is the whole run of 1,000 POSTs, so its time in ms is the
// time of one request in microseconds. Run with
// --benchmark_enable_random_interleaving=true so that both share the noise.
BENCHMARK(BM_HttpRequestSearchPost)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(10);
BENCHMARK(BM_BareCurlSearchPost)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(10);
BENCHMARK(BM_InTurnsSearchPost)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  // Warm the server's thread pool and both clients before measuring.
  curl_slist* headers = bare_header_list();
  for (int i = 0; i < 50; ++i) {
    send_with_http_request();
    send_with_bare_curl(headers, server().url("/api/search"));
  }
  curl_slist_free_all(headers);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
