// How long the interface thread is held during a search, on the real Qt
// window (offscreen): the longest gap between two turns of the event loop
// from Enter in the search box until the status line reports the rows.
//
// Two aggregators on 127.0.0.1: one that answers 20 songs after 5 s, one that
// answers 10,000 songs at once (the parse runs off the thread; listing the
// rows is what stays on it).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "bench_support.h"
#include "support/fake_downloads.h"
#include "support/no_feedback_store.h"
#include "text/text.h"
#include "ui/controls.h"
#include "ui/qt/qt_window_system.h"
#include "ui/ui_logic.h"

namespace {

namespace mw = lirova::ui::main_window;
using lirova::ui::WindowId;

using lirova::bench::BenchAggregator;
using lirova::testing::NoFeedbackStore;

// One search through the real window; gives the longest event-loop gap in ms.
double longest_block_ms(const lirova::Settings& settings, int expected_rows) {
  lirova::ui::qt::QtWindowSystem ws(settings, [] {});
  NoFeedbackStore store;
  lirova::testing::FakeDownloads downloads;  // nothing is downloaded here
  lirova::ui::UiLogic logic(ws, settings, store, downloads);
  ws.set_event_sink(&logic);
  ws.load_window(WindowId::Main);
  QCoreApplication::processEvents();

  const lirova::Text done = lirova::gbk("查询成功") + std::to_string(expected_rows) + lirova::gbk("条数据");
  ws.set_text(mw::search_box, lirova::gbk("晴天"));
  auto* box = qobject_cast<QLineEdit*>(ws.control_object(mw::search_box));

  // A zero timer runs once per turn of the event loop.
  qint64 longest_ns = 0;
  QElapsedTimer since_last;
  QTimer turn;
  turn.setInterval(0);
  QObject::connect(&turn, &QTimer::timeout, [&] {
    longest_ns = std::max(longest_ns, since_last.nsecsElapsed());
    since_last.restart();
  });
  since_last.start();
  turn.start();
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  QCoreApplication::sendEvent(box, &enter);
  while (ws.text(mw::status_line) != done) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  QCoreApplication::processEvents();
  turn.stop();
  ws.set_event_sink(nullptr);
  return static_cast<double>(longest_ns) / 1e6;
}

void report(benchmark::State& state, std::vector<double> blocks) {
  if (blocks.empty()) return;
  std::sort(blocks.begin(), blocks.end());
  state.counters["max_block_ms_median"] = blocks[blocks.size() / 2];
  state.counters["max_block_ms_worst"] = blocks.back();
}

void BM_SearchAgainstASlowAggregator(benchmark::State& state) {
  static BenchAggregator slow(20, std::chrono::seconds(5));
  std::vector<double> blocks;
  for (auto _ : state) blocks.push_back(longest_block_ms(slow.settings(), 20));
  report(state, blocks);
}
BENCHMARK(BM_SearchAgainstASlowAggregator)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SearchWithTenThousandSongs(benchmark::State& state) {
  static BenchAggregator big(10'000);
  std::vector<double> blocks;
  for (auto _ : state) blocks.push_back(longest_block_ms(big.settings(), 10'000));
  report(state, blocks);
}
BENCHMARK(BM_SearchWithTenThousandSongs)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
