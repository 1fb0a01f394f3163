// The result list in the real Qt window, against bare Qt and libcurl doing the
// same work; the two sides take turns round by round and each figure is the
// median of the per-round ratios, with its spread. Runs offscreen unless
// QT_QPA_PLATFORM says otherwise; the aggregator is a cpp-httplib server on
// 127.0.0.1 in this process.
//
//   list_bench [query|rows|load-more|big-page]...   (all four by default)
//   ROUNDS=n changes the number of rounds of each part.
//
// query      Enter in the search box until the 20 rows are painted, against a
//            bare curl POST of the same request plus a bare table model and
//            view filling and painting the same rows. Goal: <= 1.2.
// rows       A page of 1,000 rows from the parsed answer into the list and
//            painted, against the bare model and view filling the same rows.
//            Goal: <= 1.5.
// load-more  A query of 1,000 songs, then 40 load-mores of 1,000 each through
//            the load-more button: the last five against the first five.
//            Goal: <= 1.1.
// big-page   A query answered with 10,000 songs: the longest time the
//            interface thread spent in one event. Goal: <= 100 ms.
#include <curl/curl.h>

#include <QAbstractButton>
#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench_support.h"
#include "json/json_document.h"
#include "music/settings.h"
#include "search/search_answer.h"
#include "search/search_request.h"
#include "spread.h"
#include "store/feedback_store.h"
#include "support/fake_downloads.h"
#include "text/text.h"
#include "ui/control_tables.h"
#include "ui/main_window.h"
#include "ui/qt/qt_window_system.h"
#include "ui/qt/widgets.h"
#include "ui/ui_logic.h"

namespace {

namespace mw = lirova::ui::main_window;
using Clock = std::chrono::steady_clock;
using lirova::ui::WindowId;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// CPU time of the calling thread: what the work cost, whatever else the
// machine was doing meanwhile.
double cpu_ms(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}
double thread_cpu_ms() { return cpu_ms(CLOCK_THREAD_CPUTIME_ID); }
// All threads: the server's, and whatever the application runs off the
// interface thread.
double process_cpu_ms() { return cpu_ms(CLOCK_PROCESS_CPUTIME_ID); }

// --- the aggregator ---

struct Song {
  std::string number, title, singer, url;  // UTF-8
};

Song song(int n) {
  const std::string id = std::to_string(n);
  return {id, "晴天 " + id, "周杰伦", "http://m.example/" + id + ".mp3"};
}

using Aggregator = lirova::bench::BenchAggregator;

// --- the bare side ---

// A table model with nothing of its own: four strings a row.
class BareModel final : public QAbstractTableModel {
 public:
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 4; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole) return {};
    return rows_[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(index.column())];
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    static const QString titles[] = {QStringLiteral("序号"), QStringLiteral("歌曲名称"), QStringLiteral("歌手名称"),
                                     QStringLiteral("下载地址")};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return titles[section];
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  void clear() {
    beginResetModel();
    rows_.clear();
    endResetModel();
  }
  void append(const std::vector<Song>& songs) {
    const int first = static_cast<int>(rows_.size());
    beginInsertRows({}, first, first + static_cast<int>(songs.size()) - 1);
    for (const Song& s : songs)
      rows_.push_back({QString::fromStdString(s.number), QString::fromStdString(s.title),
                       QString::fromStdString(s.singer), QString::fromStdString(s.url)});
    endInsertRows();
  }

 private:
  std::vector<std::array<QString, 4>> rows_;
};

// Counts the paints of a widget.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// The list of the main window, alone in a window of the same size, with the
// same columns, rows and look.
struct BareList {
  QWidget window;
  QTableView* view;
  BareModel model;
  std::unique_ptr<PaintCounter> painted;

  BareList() {
    window.setFixedSize(777, 427);
    view = new QTableView(&window);
    view->setGeometry(8, 106, 760, 238);
    view->setFont(lirova::ui::qt::ui_font(12));
    view->setModel(&model);
    // The same look as the application's list, so that as many rows show.
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setMinimumSectionSize(view->fontMetrics().height() + 2);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 2);
    view->setShowGrid(false);
    view->setWordWrap(false);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    const int widths[] = {50, 150, 150, 410};
    for (int column = 0; column < 4; ++column) view->setColumnWidth(column, widths[column]);
    painted = std::make_unique<PaintCounter>(view->viewport());
    window.show();
  }
};

std::vector<Song> songs(int count) {
  std::vector<Song> all;
  for (int i = 1; i <= count; ++i) all.push_back(song(i));
  return all;
}

// --- the application's side ---

// Measures the longest time one event kept the interface thread.
class TimedApplication final : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    if (depth_++ == 0) started_ = Clock::now();
    const bool handled = QApplication::notify(receiver, event);
    if (--depth_ == 0) longest_ms_ = std::max(longest_ms_, ms_since(started_));
    return handled;
  }
  void reset_longest() { longest_ms_ = 0; }
  double longest_ms() const { return longest_ms_; }

 private:
  int depth_ = 0;
  Clock::time_point started_;
  double longest_ms_ = 0;
};

struct Application {
  lirova::ui::qt::QtWindowSystem ws;
  std::unique_ptr<lirova::FeedbackStore> store;
  lirova::testing::FakeDownloads downloads;  // nothing is downloaded here
  lirova::ui::UiLogic logic;
  std::unique_ptr<PaintCounter> painted;

  explicit Application(const lirova::Settings& settings)
      : ws(settings), store(lirova::make_mariadb_feedback_store(settings)), logic(ws, settings, *store, downloads) {
    ws.set_event_sink(&logic);
    ws.load_window(WindowId::Main);
    painted = std::make_unique<PaintCounter>(list_view()->viewport());
    ws.set_text(mw::search_box, lirova::gbk("晴天"));
  }
  ~Application() { ws.set_event_sink(nullptr); }

  QTableView* list_view() { return qobject_cast<QTableView*>(ws.control_object(mw::result_list)); }

  void press_enter() {
    QObject* box = ws.control_object(mw::search_box);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(box, &press);
    QCoreApplication::sendEvent(box, &release);
  }
  void click_load_more() {
    if (auto* button = qobject_cast<QAbstractButton*>(ws.control_object(mw::load_more_button))) button->click();
  }
  lirova::Text status() const { return ws.text(mw::status_line); }
};

lirova::Text found_line(int rows) { return lirova::gbk("查询成功") + std::to_string(rows) + lirova::gbk("条数据"); }

// Runs the event loop until done() holds; gives up after 60 s.
template <typename Done>
void wait_until(Done done) {
  const auto start = Clock::now();
  while (!done()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (ms_since(start) > 60000) {
      std::fprintf(stderr, "gave up waiting\n");
      std::exit(1);
    }
  }
}

// Runs the event loop until a paint of the widget counted by the counter has
// come after `before` paints, so that what changed is on screen.
void wait_for_paint(const PaintCounter& counter, int before) {
  wait_until([&] { return counter.paints > before; });
}

// What one side left behind (a second paint, a deferred deletion) is done
// before the other side's turn starts.
void drain_events() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// --- reporting ---

using lirova::bench::Spread;
using lirova::bench::spread;

void print_ratio(const char* what, const std::vector<double>& ratios, double goal) {
  const Spread s = spread(ratios);
  std::printf("%s: %.2f (p25-p75 %.2f-%.2f, min-max %.2f-%.2f; goal <= %.2f: %s)\n", what, s.median, s.p25, s.p75,
              s.low, s.high, goal, s.median <= goal ? "met" : "NOT met");
}

void print_memory() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:") || line.startsWith("VmHWM:")) std::printf("  %s", line.simplified().constData());
  std::printf("\n");
}

int rounds(int fallback) {
  const int asked = qEnvironmentVariableIntValue("ROUNDS");
  return asked > 0 ? asked : fallback;
}

// --- the parts ---

// Runs each side once to warm it, then `count` rounds in which the two take
// turns at going first; hands each round's two figures to record.
template <typename A, typename B, typename Record>
void alternate(int count, A a_side, B b_side, Record record) {
  a_side();
  b_side();
  for (int round = 0; round < count; ++round) {
    double a, b;
    if (round % 2 == 0) {
      a = a_side();
      b = b_side();
    } else {
      b = b_side();
      a = a_side();
    }
    record(a, b);
  }
}

[[gnu::noinline]] double lirova_queries(Application& app, int songs) {
  lirova::ui::clear_result_list(app.ws, app.logic.search_state());
  app.ws.set_text(mw::status_line, "");
  QCoreApplication::processEvents();
  const int before = app.painted->paints;
  const auto start = Clock::now();
  app.press_enter();
  wait_until([&] { return app.status() == found_line(songs); });
  wait_for_paint(*app.painted, before);
  const double ms = ms_since(start);
  drain_events();
  return ms;
}

[[gnu::noinline]] double bare_queries(BareList& bare, const lirova::Settings& settings,
                                      const lirova::SearchRequest& request, const std::vector<Song>& rows) {
  bare.model.clear();
  QCoreApplication::processEvents();
  const int before = bare.painted->paints;
  const auto start = Clock::now();
  curl_slist* headers = lirova::bench::header_list(request.headers);
  const std::string body = lirova::bench::bare_post(settings.api_url, request.body, headers);
  curl_slist_free_all(headers);
  if (body.empty()) {
    std::fprintf(stderr, "bare POST failed\n");
    std::exit(1);
  }
  bare.model.append(rows);
  wait_for_paint(*bare.painted, before);
  const double ms = ms_since(start);
  drain_events();
  return ms;
}

void query(Aggregator& aggregator, Application& app, BareList& bare) {
  constexpr int kSongs = 20;
  aggregator.set_page_size(kSongs);
  const lirova::Settings& settings = aggregator.settings();
  const lirova::SearchRequest request = lirova::compose_search_request(
      lirova::gbk("晴天"), lirova::SearchState{}, settings.api_host, settings.api_origin, settings.api_referer);
  const std::vector<Song> rows = songs(kSongs);
  auto lirova_side = [&] { return lirova_queries(app, kSongs); };
  auto bare_side = [&] { return bare_queries(bare, settings, request, rows); };

  // The warm-up opens libcurl on the first search.
  std::vector<double> ratios, lirova_ms, bare_ms;
  alternate(rounds(40), lirova_side, bare_side, [&](double a, double b) {
    lirova_ms.push_back(a);
    bare_ms.push_back(b);
    ratios.push_back(a / b);
  });
  std::printf("query, %d songs: Lirova %.2f ms, bare POST + model/view %.2f ms (medians)\n", kSongs,
              spread(lirova_ms).median, spread(bare_ms).median);
  print_ratio("  Enter to rows painted / bare", ratios, 1.2);
  print_memory();
}

// Kept out of line, so that a profile shows each side on its own.
[[gnu::noinline]] double lirova_fills_rows(Application& app, const std::vector<lirova::Song>& answer) {
  lirova::SearchState& state = app.logic.search_state();
  lirova::ui::clear_result_list(app.ws, state);
  QCoreApplication::processEvents();
  std::vector<lirova::Song> songs = answer;
  const int before = app.painted->paints;
  const double start = thread_cpu_ms();
  lirova::ui::list_page(state.results, app.ws.result_list(), std::move(songs));
  wait_for_paint(*app.painted, before);
  const double ms = thread_cpu_ms() - start;
  drain_events();
  return ms;
}

[[gnu::noinline]] double bare_fills_rows(BareList& bare, const std::vector<Song>& rows) {
  bare.model.clear();
  QCoreApplication::processEvents();
  const int before = bare.painted->paints;
  const double start = thread_cpu_ms();
  bare.model.append(rows);
  wait_for_paint(*bare.painted, before);
  const double ms = thread_cpu_ms() - start;
  drain_events();
  return ms;
}

void rows_part(Aggregator& aggregator, Application& app, BareList& bare) {
  constexpr int kSongs = 1000;
  lirova::HttpResponse response;
  response.body = aggregator.body(kSongs);
  const std::vector<lirova::Song> answer = lirova::read_answer_rows(lirova::answer_text(response)).rows;
  const std::vector<Song> rows = songs(kSongs);
  // The clock line's tick is no work of the list; under a profiler it would
  // land in every round.
  if (auto* clock = qobject_cast<QTimer*>(app.ws.control_object(mw::clock_timer))) clock->stop();
  // As a query leaves it, and as high as the bare list: as many rows show.
  app.ws.shorten_control(mw::result_list, lirova::ui::kFilledResultListTrim);
  auto lirova_side = [&] { return lirova_fills_rows(app, answer); };
  auto bare_side = [&] { return bare_fills_rows(bare, rows); };

  std::vector<double> ratios, lirova_us, bare_us;
  alternate(rounds(40), lirova_side, bare_side, [&](double a, double b) {
    lirova_us.push_back(a * 1000 / kSongs);
    bare_us.push_back(b * 1000 / kSongs);
    ratios.push_back(a / b);
  });
  std::printf("rows, a page of %d, CPU time: Lirova %.2f us a row, bare model/view %.2f us a row (medians)\n", kSongs,
              spread(lirova_us).median, spread(bare_us).median);
  print_ratio("  cost per row / bare", ratios, 1.5);
  print_memory();
}

void load_more_part(Aggregator& aggregator, Application& app) {
  constexpr int kSongs = 1000;
  constexpr int kLoadMores = 40;
  aggregator.set_page_size(kSongs);
  std::vector<double> ratios, first_ms, last_ms, wall_ratios;
  for (int round = 0; round < rounds(40) / 8 + 1; ++round) {
    lirova::ui::clear_result_list(app.ws, app.logic.search_state());
    app.press_enter();
    wait_until([&] { return app.status() == found_line(kSongs); });
    std::vector<double> page_ms, page_wall_ms;
    for (int i = 1; i <= kLoadMores; ++i) {
      const double start = process_cpu_ms();
      const auto wall_start = Clock::now();
      app.click_load_more();
      wait_until([&] { return app.status() == found_line((i + 1) * kSongs); });
      QCoreApplication::processEvents();
      page_ms.push_back(process_cpu_ms() - start);
      page_wall_ms.push_back(ms_since(wall_start));
    }
    auto five = [&](const std::vector<double>& ms, int from) {
      double sum = 0;
      for (int i = from; i < from + 5; ++i) sum += ms[static_cast<std::size_t>(i)];
      return sum / 5;
    };
    first_ms.push_back(five(page_ms, 0));
    last_ms.push_back(five(page_ms, kLoadMores - 5));
    ratios.push_back(last_ms.back() / first_ms.back());
    wall_ratios.push_back(five(page_wall_ms, kLoadMores - 5) / five(page_wall_ms, 0));
  }
  std::printf(
      "load-more, %d pages of %d onto a query of %d, CPU time of all threads: first five %.2f ms, last five %.2f ms a "
      "page (medians)\n",
      kLoadMores, kSongs, kSongs, spread(first_ms).median, spread(last_ms).median);
  print_ratio("  last five / first five", ratios, 1.1);
  print_ratio("  the same in wall time", wall_ratios, 1.1);
  print_memory();
}

void big_page(Aggregator& aggregator, Application& app, TimedApplication& qt) {
  constexpr int kSongs = 10000;
  aggregator.set_page_size(kSongs);
  std::vector<double> longest, total;
  for (int round = 0; round < rounds(40) / 4 + 1; ++round) {
    lirova::ui::clear_result_list(app.ws, app.logic.search_state());
    app.ws.set_text(mw::status_line, "");
    QCoreApplication::processEvents();
    const int before = app.painted->paints;
    qt.reset_longest();
    const auto start = Clock::now();
    app.press_enter();
    wait_until([&] { return app.status() == found_line(kSongs); });
    wait_for_paint(*app.painted, before);
    total.push_back(ms_since(start));
    // The key press itself went through notify from here.
    longest.push_back(qt.longest_ms());
  }
  const Spread s = spread(longest);
  std::printf("big page, %d songs: Enter to rows painted %.1f ms (median)\n", kSongs, spread(total).median);
  std::printf("  longest interface-thread block: %.1f ms (p25-p75 %.1f-%.1f, min-max %.1f-%.1f; goal <= 100: %s)\n",
              s.median, s.p25, s.p75, s.low, s.high, s.median <= 100 ? "met" : "NOT met");
  print_memory();
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  curl_global_init(CURL_GLOBAL_DEFAULT);
  TimedApplication qt(argc, argv);
  std::vector<std::string> parts(argv + 1, argv + argc);
  if (parts.empty()) parts = {"query", "rows", "load-more", "big-page"};

  Aggregator aggregator(20);
  Application app(aggregator.settings());
  BareList bare;
  QFile load(QStringLiteral("/proc/loadavg"));
  if (load.open(QIODevice::ReadOnly)) std::printf("load: %s", load.readAll().constData());
  for (const std::string& part : parts) {
    if (part == "query")
      query(aggregator, app, bare);
    else if (part == "rows")
      rows_part(aggregator, app, bare);
    else if (part == "load-more")
      load_more_part(aggregator, app);
    else if (part == "big-page")
      big_page(aggregator, app, qt);
    else
      std::fprintf(stderr, "unknown part %s\n", part.c_str());
    std::fflush(stdout);
  }
  curl_global_cleanup();
  return 0;
}
