// Throughput of the keyword encoder and of the GBK to UTF-8 conversion on
// 1 MiB of mixed Chinese and ASCII text, beside one bare ICU conversion.
#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>

#include <cstdint>
#include <string>

#include "text/text.h"

namespace {

constexpr std::size_t kMiB = 1024 * 1024;

// Song titles and singers as users type them: Chinese with ASCII mixed in.
const lirova::Text& mixed_text() {
  static const lirova::Text kText = [] {
    const lirova::Text sample = lirova::gbk("周杰伦 晴天 Jay Chou - Sunny Day 七里香(Live) 2004 王菲「红豆」 ");
    lirova::Text text;
    while (text.size() + sample.size() <= kMiB) text += sample;
    // Fill up to exactly 1 MiB with ASCII so no character is cut in half.
    text.append(kMiB - text.size(), 'a');
    return text;
  }();
  return kText;
}

void set_throughput(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

void BM_PercentEncode(benchmark::State& state) {
  const bool via_utf8 = state.range(0) != 0;
  const lirova::Text& text = mixed_text();
  for (auto _ : state) benchmark::DoNotOptimize(lirova::percent_encode(text, true, via_utf8));
  set_throughput(state, text.size());
}
BENCHMARK(BM_PercentEncode)->ArgName("via_utf8")->Arg(0)->Arg(1);

void BM_GbkToUtf8(benchmark::State& state) {
  const lirova::Text& text = mixed_text();
  for (auto _ : state) benchmark::DoNotOptimize(lirova::gbk_to_utf8(text));
  set_throughput(state, text.size());
}
BENCHMARK(BM_GbkToUtf8);

// The yardstick: one ucnv_convert call into a buffer that is big enough.
void BM_BareIcuConvert(benchmark::State& state) {
  const lirova::Text& text = mixed_text();
  std::string out(text.size() * 2, '\0');
  for (auto _ : state) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_convert("UTF-8", "windows-936-2000", out.data(), static_cast<int32_t>(out.size()),
                                   text.data(), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) {
      state.SkipWithError("ucnv_convert failed");
      break;
    }
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(out.data());
  }
  set_throughput(state, text.size());
}
BENCHMARK(BM_BareIcuConvert);

}  // namespace

BENCHMARK_MAIN();
