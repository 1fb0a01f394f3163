// Searching every service at once against each service alone, and switching
// service on a dead stream against a plain search and play: the real window,
// offscreen, against one sample aggregator on 127.0.0.1 that answers each
// service after a delay of its own and whose netease songs are gone (404).
// Rounds alternate the sides; prints medians of the per-round ratios.
//
//   all_services_bench [ROUNDS]
#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/local_aggregator.h"
#include "support/real_main_window.h"
#include "ui/controls.h"
#include "ui/qt/player_strip.h"
#include "ui/qt/qt_text.h"

namespace {

namespace mw = lirova::ui::main_window;
using Clock = std::chrono::steady_clock;

const std::map<std::string, int> kDelayMs = {{"netease", 40}, {"qq", 70},     {"kugou", 100},
                                             {"kuwo", 130},   {"xiami", 160}, {"baidu", 200}};
const std::vector<std::pair<std::string, lirova::ui::Control>> kTabs = {
    {"netease", mw::netease_tab}, {"qq", mw::qq_tab},       {"kugou", mw::kugou_tab},
    {"kuwo", mw::kuwo_tab},       {"xiami", mw::xiami_tab}, {"baidu", mw::baidu_tab}};
// On every service of the sample; on netease it is the fourth row of any search.
constexpr const char* kEverywhere = "여름밤의 꿈";

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

class Bench {
 public:
  Bench() : aggregator_(options()), app_(aggregator_.settings()) {
    // Events wake the waits below; this timer bounds a wait that none would end.
    tick_.start(20);
  }
  bool ready() { return aggregator_.running() && app_.wait_until_active(); }

  // Blocks on the event loop (no polling interval) until condition holds.
  bool wait(const std::function<bool()>& condition, double limit_ms = 20000) {
    const auto start = Clock::now();
    while (!condition()) {
      if (ms_since(start) > limit_ms) return false;
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
  }
  bool idle() {
    return wait([&] { return !app_.logic().search_state().in_flight; });
  }
  void choose(lirova::ui::Control tab) {
    QTest::mouseClick(app_.widget(tab), Qt::LeftButton);
    idle();
  }

  struct Searched {
    double first_rows_ms = -1;
    double complete_ms = -1;
  };
  // From Enter to the first rows of this query, and to its last answer.
  Searched search(const char* keyword) {
    auto* box = qobject_cast<QLineEdit*>(app_.widget(mw::search_box));
    box->setText(QString::fromUtf8(keyword));
    const lirova::SearchState& state = app_.logic().search_state();
    const std::uint64_t before = state.results.generation();
    Searched out;
    const auto start = Clock::now();
    QTest::keyClick(box, Qt::Key_Return);
    if (!wait([&] { return state.results.generation() != before && !state.results.empty(); })) return out;
    out.first_rows_ms = ms_since(start);
    if (!wait([&] { return !state.in_flight; })) return out;
    out.complete_ms = ms_since(start);
    return out;
  }

  struct Played {
    double sounding_ms = -1;  // from the double-click to the song sounding
    double failed_ms = -1;    // to the player's report of a failed stream; -1: none
  };
  Played play_row(int row) {
    QAbstractItemView* list = qobject_cast<QAbstractItemView*>(app_.widget(mw::result_list));
    lirova::ui::qt::MediaEngine& engine = app_.ws().player_strip_widget()->engine();
    using State = lirova::ui::qt::MediaEngine::State;
    engine.stop();
    wait([&] { return engine.state() != State::Playing; });
    const QRect area = list->visualRect(list->model()->index(row, 1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, area.center());
    Played out;
    const auto start = Clock::now();
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, area.center());
    // Playing with its position moving: the song sounds (a failing stream can
    // be reported playing a moment before its error).
    const bool sounded = wait([&] {
      if (out.failed_ms < 0 && engine.state() == State::Error) out.failed_ms = ms_since(start);
      return engine.state() == State::Playing && engine.position_ms() > 0;
    });
    if (sounded) out.sounding_ms = ms_since(start);
    return out;
  }
  std::string playing_url() {
    return lirova::ui::qt::to_text(app_.ws().player_strip_widget()->engine().url().toString());
  }

 private:
  static lirova::sample::ServerOptions options() {
    lirova::sample::ServerOptions options;
    options.service_delay_ms = kDelayMs;
    options.dead_services = {"netease"};
    return options;
  }
  lirova::testing::LocalAggregator aggregator_;
  lirova::testing::RealMainWindow app_;
  QTimer tick_;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qt(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  Bench bench;
  if (!bench.ready()) {
    std::fprintf(stderr, "the window or the aggregator did not come up\n");
    return 1;
  }
  std::vector<double> first_ratio, complete_ratio, switch_ratio, after_failure_ratio, all_first, all_complete, fastest,
      slowest, switched, failure_reported, plain;
  for (int round = 0; round < rounds; ++round) {
    // The order of the sides changes every round.
    const bool all_first_this_round = round % 2 == 0;
    Bench::Searched all;
    std::vector<double> singles;
    const auto run_all = [&] {
      bench.choose(mw::all_services_tab);
      all = bench.search("no-such-song-anywhere");
    };
    if (all_first_this_round) run_all();
    for (const auto& [service, tab] : kTabs) {
      bench.choose(tab);
      singles.push_back(bench.search("no-such-song-anywhere").complete_ms);
    }
    if (!all_first_this_round) run_all();
    if (all.first_rows_ms < 0 || all.complete_ms < 0 ||
        std::any_of(singles.begin(), singles.end(), [](double t) { return t < 0; })) {
      std::fprintf(stderr, "round %d: a search did not finish\n", round);
      return 1;
    }
    const double fast = *std::min_element(singles.begin(), singles.end());
    const double slow = *std::max_element(singles.begin(), singles.end());
    all_first.push_back(all.first_rows_ms);
    all_complete.push_back(all.complete_ms);
    fastest.push_back(fast);
    slowest.push_back(slow);
    first_ratio.push_back(all.first_rows_ms / fast);
    complete_ratio.push_back(all.complete_ms / slow);

    // Switching: the dead netease row plays from the first service that
    // lists it (qq answers first); plain: a search on qq and a play.
    double dead = -1, live = -1, failed_at = -1;
    const auto run_dead = [&] {
      bench.choose(mw::netease_tab);
      bench.search(kEverywhere);
      const Bench::Played played = bench.play_row(0);
      dead = played.sounding_ms;
      failed_at = played.failed_ms;
      if (bench.playing_url().find("/song/netease/") != std::string::npos) dead = -1;
    };
    const auto run_live = [&] {
      bench.choose(mw::qq_tab);
      const double searched = bench.search(kEverywhere).complete_ms;
      const double played = bench.play_row(0).sounding_ms;
      live = searched < 0 || played < 0 ? -1 : searched + played;
    };
    if (all_first_this_round) {
      run_dead();
      run_live();
    } else {
      run_live();
      run_dead();
    }
    if (dead < 0 || live < 0 || failed_at < 0) {
      std::fprintf(stderr, "round %d: switching (%.1f ms) or the plain play (%.1f ms) did not play; playing %s\n",
                   round, dead, live, bench.playing_url().c_str());
      return 1;
    }
    switched.push_back(dead);
    failure_reported.push_back(failed_at);
    plain.push_back(live);
    switch_ratio.push_back(dead / live);
    after_failure_ratio.push_back((dead - failed_at) / live);
  }
  std::printf("rounds: %d; service delays (ms): netease 40, qq 70, kugou 100, kuwo 130, xiami 160, baidu 200\n",
              rounds);
  std::printf("all, first rows: %.1f ms; fastest single service: %.1f ms; median ratio %.3f (goal <= 1.1)\n",
              median(all_first), median(fastest), median(first_ratio));
  std::printf("all, complete:   %.1f ms; slowest single service: %.1f ms; median ratio %.3f (goal <= 1.1)\n",
              median(all_complete), median(slowest), median(complete_ratio));
  std::printf(
      "dead stream to the replacement playing: %.1f ms; search plus play: %.1f ms; median ratio %.3f "
      "(goal <= 1.5)\n",
      median(switched), median(plain), median(switch_ratio));
  std::printf("  of which the player's report of the dead stream: %.1f ms; from that report on, median ratio %.3f\n",
              median(failure_reported), median(after_failure_ratio));
  return 0;
}
