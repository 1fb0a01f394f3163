// The real main window with the real window logic against the sample
// aggregator on 127.0.0.1, driven by mouse and keyboard.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "aggregator/catalogue.h"
#include "qt_test_support.h"
#include "shown_list.h"
#include "support/fake_downloads.h"
#include "support/hostile_answers.h"
#include "support/local_aggregator.h"
#include "support/local_http_servers.h"
#include "support/no_feedback_store.h"
#include "support/real_main_window.h"
#include "ui/control_tables.h"
#include "ui/main_window.h"
#include "ui/qt/qt_text.h"
#include "ui/qt/qt_window_system.h"
#include "ui/qt/widgets.h"
#include "ui/ui_logic.h"

namespace lirova::ui::qt {
namespace {

namespace mw = main_window;

using lirova::testing::NoFeedbackStore;

class MainWindowEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(app_.wait_until_active()); }

  QWidget* widget(Control control) const { return app_.widget(control); }
  // Searches finish in the background: waits for the status line to report rows.
  bool wait_for_rows(int rows) {
    const Text line = gbk("查询成功") + std::to_string(rows) + gbk("条数据");
    return QTest::qWaitFor([&] { return ws_.text(mw::status_line) == line; }, 10000);
  }
  QColor search_text_colour() const { return widget(mw::search_box)->palette().color(QPalette::Text); }
  QColor frame_colour() const { return qobject_cast<ShapeFrame*>(widget(mw::search_frame))->line_colour(); }

  lirova::testing::LocalAggregator aggregator_;
  lirova::testing::RealMainWindow app_{aggregator_.settings()};
  const Settings& settings_ = app_.settings();
  QtWindowSystem& ws_ = app_.ws();
  QWidget* window_ = app_.window();
};

TEST_F(MainWindowEndToEnd, TheSearchBoxLooksFocusedOnlyWhileItHasTheFocus) {
  const QColor blue(3, 155, 229);
  const QColor grey(kSearchTextUnfocused.red, kSearchTextUnfocused.green, kSearchTextUnfocused.blue);
  // Start-up gives the search box the focus.
  EXPECT_TRUE(QTest::qWaitFor([&] { return widget(mw::search_box)->hasFocus(); }));
  EXPECT_EQ(search_text_colour(), QColor(Qt::black));
  EXPECT_EQ(frame_colour(), blue);

  QTest::keyClicks(widget(mw::search_box), "abc");
  auto* list = qobject_cast<QAbstractItemView*>(widget(mw::result_list));
  QTest::mouseClick(list->viewport(), Qt::LeftButton);
  EXPECT_TRUE(list->hasFocus());
  EXPECT_EQ(search_text_colour(), grey);
  EXPECT_EQ(frame_colour(), grey);

  QTest::mouseClick(widget(mw::search_box), Qt::LeftButton);
  EXPECT_EQ(search_text_colour(), QColor(Qt::black));
  EXPECT_EQ(frame_colour(), blue);
}

TEST_F(MainWindowEndToEnd, EnterSearchesLoadMoreAppendsAndATabStartsAfresh) {
  const int catalogue = static_cast<int>(sample::catalogue("netease")->size());
  const int first_page = std::min(catalogue, 20);
  const int two_pages = std::min(catalogue, 40);

  QTest::keyClicks(widget(mw::search_box), "no-such-song-anywhere");
  QTest::keyClick(widget(mw::search_box), Qt::Key_Return);
  EXPECT_EQ(ws_.text(mw::status_line), gbk("加载中..."));
  ASSERT_TRUE(wait_for_rows(first_page));
  ASSERT_EQ(shown_rows(ws_), first_page);
  EXPECT_EQ(shown_cell(ws_, 0, 0), "1");
  EXPECT_FALSE(shown_cell(ws_, 0, 1).empty());
  EXPECT_EQ(shown_cell(ws_, 0, 3).rfind(settings_.api_url + "/song/netease/", 0), 0u);
  EXPECT_EQ(widget(mw::result_list)->height(), kFilledResultListHeight);
  EXPECT_TRUE(widget(mw::load_more_button)->isVisible());

  QTest::mouseClick(widget(mw::load_more_button), Qt::LeftButton);
  ASSERT_TRUE(wait_for_rows(two_pages));
  ASSERT_EQ(shown_rows(ws_), two_pages);
  if (two_pages > first_page) {
    EXPECT_EQ(shown_cell(ws_, first_page, 0), std::to_string(first_page + 1));
  }
  EXPECT_EQ(ws_.text(mw::load_more_button), gbk("加载更多"));

  // With the keyword still in the box, the new tab searches its service at once.
  QTest::mousePress(widget(mw::kuwo_tab), Qt::LeftButton);
  EXPECT_EQ(shown_rows(ws_), 0);
  EXPECT_FALSE(widget(mw::load_more_button)->isVisible());
  for (const Control tab : {mw::netease_tab, mw::qq_tab, mw::kugou_tab, mw::kuwo_tab, mw::xiami_tab, mw::baidu_tab}) {
    const auto* label = qobject_cast<ClickableLabel*>(widget(tab));
    const bool selected = tab == mw::kuwo_tab;
    EXPECT_EQ(label->tab_style(), selected ? 2 : 0) << tab.name;
    EXPECT_EQ(label->tab_colour(), selected ? QColor(Qt::black) : QColor(Qt::white)) << tab.name;
  }
  ASSERT_TRUE(wait_for_rows(std::min(static_cast<int>(sample::catalogue("kuwo")->size()), 20)));
  EXPECT_EQ(shown_cell(ws_, 0, 3).rfind(settings_.api_url + "/song/kuwo/", 0), 0u);
}

// Every service at once: rows of several services, each marked with its own,
// said in full to a screen reader; back on one tab the marks go.
TEST_F(MainWindowEndToEnd, TheAllChoiceListsEveryServiceMarkedAndOneTabListsAsBefore) {
  QTest::keyClicks(widget(mw::search_box), "no-such-song-anywhere");
  QTest::mousePress(widget(mw::all_services_tab), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ws_.text(mw::status_line).rfind(gbk("查询成功 "), 0) == 0; }, 20000))
      << gbk_to_utf8(ws_.text(mw::status_line));
  const int rows = shown_rows(ws_);
  ASSERT_GT(rows, 1);
  auto* view = qobject_cast<QAbstractItemView*>(widget(mw::result_list));
  std::set<std::string> services;
  for (int row = 0; row < rows; ++row) {
    const std::string address = shown_cell(ws_, row, 3);
    const auto at = address.find("/song/");
    ASSERT_NE(at, std::string::npos) << address;
    services.insert(address.substr(at + 6, address.find('/', at + 6) - at - 6));
  }
  EXPECT_GT(services.size(), 1u);
  const QString first_number = view->model()->index(0, 0).data().toString();
  EXPECT_TRUE(first_number.startsWith(QStringLiteral("1 "))) << first_number.toStdString();
  // The mark is one character; read aloud it is the service's whole name.
  EXPECT_EQ(first_number.size(), 3);
  const QString said = view->model()->index(0, 0).data(Qt::AccessibleTextRole).toString();
  EXPECT_TRUE(said.startsWith(QStringLiteral("1，")) && said.size() > 3) << said.toStdString();
  EXPECT_TRUE(widget(mw::load_more_button)->isVisible());

  QTest::mousePress(widget(mw::qq_tab), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown_rows(ws_) > 0; }, 10000));
  EXPECT_EQ(shown_cell(ws_, 0, 0), "1");
  // One service: the row reads as its number, title and singer, and no more.
  EXPECT_EQ(view->model()->index(0, 0).data(Qt::AccessibleTextRole).toString(),
            QStringLiteral("1，") + to_qstring(shown_cell(ws_, 0, 1)) + QStringLiteral("，") +
                to_qstring(shown_cell(ws_, 0, 2)));
  EXPECT_FALSE(view->model()->index(0, 1).data(Qt::AccessibleTextRole).isValid());
}

TEST_F(MainWindowEndToEnd, TheCloseButtonEndsTheApplicationWhateverElseIsOpen) {
  QTest::mouseClick(widget(mw::menu_button), Qt::LeftButton, {}, QPoint(12, 12));
  ASSERT_TRUE(ws_.window_exists(WindowId::MenuPopup));
  const QPoint popup_offset = ws_.window_widget(WindowId::MenuPopup)->pos() - window_->pos();
  EXPECT_EQ(popup_offset, QPoint(630, 30));
  QTest::mouseClick(widget(mw::close_button), Qt::LeftButton, {}, QPoint(12, 12));
  EXPECT_EQ(app_.main_destroyed(), 1);
  EXPECT_FALSE(ws_.window_exists(WindowId::Main));
}

TEST_F(MainWindowEndToEnd, ClosingAboutBringsAMinimisedMainWindowBackNormalAndActive) {
  QTest::mouseClick(widget(mw::minimise_button), Qt::LeftButton, {}, QPoint(12, 12));
  ASSERT_TRUE(window_->windowState() & Qt::WindowMinimized);
  QTest::mouseClick(widget(mw::menu_button), Qt::LeftButton, {}, QPoint(12, 12));
  ASSERT_TRUE(ws_.window_exists(WindowId::MenuPopup));
  QTest::mouseClick(qobject_cast<QWidget*>(ws_.control_object(menu_popup::about_button)), Qt::LeftButton);
  ASSERT_TRUE(ws_.window_exists(WindowId::About));
  EXPECT_FALSE(window_->isVisible());

  QTest::mouseClick(qobject_cast<QWidget*>(ws_.control_object(about_window::close_button)), Qt::LeftButton);
  EXPECT_FALSE(ws_.window_exists(WindowId::About));
  EXPECT_TRUE(window_->isVisible());
  EXPECT_TRUE(window_->isEnabled());
  EXPECT_FALSE(window_->windowState() & Qt::WindowMinimized);
  EXPECT_TRUE(QTest::qWaitForWindowActive(window_));
}

TEST_F(MainWindowEndToEnd, TheFeedbackHintIsAPlaceholderThatIsNeverSubmitted) {
  QTest::mouseClick(widget(mw::menu_button), Qt::LeftButton, {}, QPoint(12, 12));
  QTest::mouseClick(qobject_cast<QWidget*>(ws_.control_object(menu_popup::about_button)), Qt::LeftButton);
  testing::SeenMessageBox connection;
  testing::answer_next_message_box(ws_, &connection);
  QTest::mousePress(qobject_cast<QWidget*>(ws_.control_object(about_window::feedback_link)), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !connection.text.isEmpty(); }, 5000));
  ASSERT_TRUE(ws_.window_exists(WindowId::Feedback));

  // The box that took the focus has closed: the hint still shows, as a hint.
  auto* message = qobject_cast<QPlainTextEdit*>(ws_.control_object(feedback_window::feedback_text));
  ASSERT_NE(message, nullptr);
  EXPECT_TRUE(message->toPlainText().isEmpty());
  EXPECT_EQ(message->placeholderText(), QStringLiteral("请输入反馈信息，内容不得 > 20字。"));
  EXPECT_EQ(ws_.text(feedback_window::contact_box), gbk("匿名"));

  testing::SeenMessageBox refusal;
  testing::answer_next_message_box(ws_, &refusal);
  QTest::mouseClick(qobject_cast<QWidget*>(ws_.control_object(feedback_window::submit_button)), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !refusal.text.isEmpty(); }, 5000));
  EXPECT_EQ(refusal.text, QStringLiteral("不能提交空数据"));
}

TEST_F(MainWindowEndToEnd, AfterThePopupClosesAReleaseEndsTheDragOfTheMainWindow) {
  QTest::mouseClick(widget(mw::menu_button), Qt::LeftButton, {}, QPoint(12, 12));
  QWidget* popup = ws_.window_widget(WindowId::MenuPopup);
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowActive(popup));
  const QPoint strip(300, 15);
  const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(at), QPointF(window_->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(window_, &event);
  };

  // A press on the top strip takes the activation back and the popup goes;
  // the release that follows names no button, its press having gone astray.
  send(QEvent::MouseButtonPress, strip, Qt::LeftButton, Qt::LeftButton);
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !ws_.window_exists(WindowId::MenuPopup); }, 3000));
  send(QEvent::MouseButtonRelease, strip, Qt::NoButton, Qt::NoButton);
  const QPoint start = window_->pos();
  for (const QPoint to : {QPoint(350, 100), QPoint(500, 200)})
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(window_->pos(), start);
}

// An aggregator that takes the request and never answers.
TEST(MainWindowStalledAggregator, TheWindowTicksAndClosesAtOnceWhileTheRequestWaits) {
  std::atomic<int> arrived{0};
  auto stalled = std::make_unique<lirova::testing::RawHttpPeer>([&](const std::string&) {
    ++arrived;
    return lirova::testing::RawReply{"", true};
  });
  Settings settings;
  settings.api_url = stalled->url("");
  int main_destroyed = 0;
  auto ws = std::make_unique<QtWindowSystem>(settings, [&] { ++main_destroyed; });
  NoFeedbackStore store;
  lirova::testing::FakeDownloads downloads;
  auto logic = std::make_unique<UiLogic>(*ws, settings, store, downloads);
  ws->set_event_sink(logic.get());
  ws->load_window(WindowId::Main);
  QWidget* window = ws->window_widget(WindowId::Main);
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));

  auto* box = qobject_cast<QLineEdit*>(ws->control_object(mw::search_box));
  QTest::keyClicks(box, "abc");
  QTest::keyClick(box, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return arrived == 1; }, 5000));

  // The clock line changes twice while the request waits.
  testing::make_the_clock_quick(*ws);
  for (int change = 0; change < 2; ++change) {
    const Text before = ws->text(mw::clock_line);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ws->text(mw::clock_line) != before; }, 3000)) << change;
  }
  EXPECT_EQ(ws->text(mw::status_line), gbk("加载中..."));

  // A close request from the desktop destroys the window at once ...
  window->close();
  EXPECT_EQ(main_destroyed, 1);
  EXPECT_FALSE(ws->window_exists(WindowId::Main));

  // ... and the request ends with it: the window system's end waits for its
  // thread, which the search's own time limit (30 s) would otherwise hold.
  const auto start = std::chrono::steady_clock::now();
  ws->set_event_sink(nullptr);
  logic.reset();
  ws.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  stalled.reset();
}

// A query typed while another waits for its answer replaces it for good.
TEST(MainWindowSupersededQuery, TheLateAnswerNeverReachesTheList) {
  std::atomic<int> slow_arrived{0};
  std::atomic<bool> release_slow{false};
  std::atomic<bool> slow_answered{false};
  lirova::testing::LocalHttpServer server([&](httplib::Server& s) {
    s.Post("/", [&](const httplib::Request& request, httplib::Response& response) {
      const bool slow = request.body.find("input=slow") != std::string::npos;
      if (slow) {
        ++slow_arrived;
        // Held until the fresh answer is listed; bounded so a failed test still ends.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!release_slow && std::chrono::steady_clock::now() < give_up)
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      const std::string title = slow ? "late" : "fresh";
      response.set_content(R"({"data":[{"title":")" + title + R"(","author":"a","url":"u"}]})", "application/json");
      if (slow) slow_answered = true;
    });
  });
  Settings settings;
  settings.api_url = server.url("");
  lirova::testing::RealMainWindow app(settings);
  ASSERT_TRUE(app.wait_until_active());
  QtWindowSystem& ws = app.ws();

  ws.set_text(mw::search_box, "slow");
  QTest::mouseClick(qobject_cast<QWidget*>(ws.control_object(mw::search_button)), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return slow_arrived == 1; }, 5000));
  ws.set_text(mw::search_box, "fast");
  QTest::mouseClick(qobject_cast<QWidget*>(ws.control_object(mw::search_button)), Qt::LeftButton);

  ASSERT_TRUE(QTest::qWaitFor([&] { return shown_rows(ws) == 1; }, 5000));
  EXPECT_EQ(shown_cell(ws, 0, 1), "fresh");
  release_slow = true;
  ASSERT_TRUE(QTest::qWaitFor([&] { return slow_answered.load(); }, 5000));
  // Nothing tells that a dropped answer was dropped: a late one that got
  // through would be listed within moments of being sent.
  EXPECT_FALSE(QTest::qWaitFor([&] { return shown_cell(ws, 0, 1) != "fresh"; }, 300));
  EXPECT_EQ(shown_rows(ws), 1);
  EXPECT_EQ(shown_cell(ws, 0, 1), "fresh");
  EXPECT_EQ(ws.text(mw::status_line), gbk("查询成功1条数据"));
}

// A search that fails reports why in a box; the clock goes on while it is open.
// Closing the window while a huge answer is being read: the window goes and
// the program can end at once, and the reading stops soon after instead of
// holding the program to its end.
TEST(MainWindowHugeAnswer, ClosingWhileTheAnswerIsReadEndsAtOnceAndStopsTheReading) {
  // Four million elements: seconds of reading.
  std::string zeros(2 * 4'000'000 - 1, ',');
  for (std::size_t i = 0; i < zeros.size(); i += 2) zeros[i] = '0';
  const std::string body = lirova::testing::gzip(R"({"data":[)" + zeros + "]}");
  std::string().swap(zeros);
  std::atomic<bool> sent{false};
  auto peer =
      std::make_unique<lirova::testing::RawHttpPeer>([&](lirova::testing::RawConnection& c, const std::string&) {
        c.send("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\n\r\n" + body);
        sent = true;
      });
  Settings settings;
  settings.api_url = peer->url("");
  auto app = std::make_unique<lirova::testing::RealMainWindow>(settings);
  ASSERT_TRUE(app->wait_until_active());
  QtWindowSystem& ws = app->ws();

  ws.set_text(mw::search_box, "abc");
  QTest::mouseClick(qobject_cast<QWidget*>(ws.control_object(mw::search_button)), Qt::LeftButton);
  // The work holds the request's cancel flag until it ends.
  const std::weak_ptr<CancelFlag> work_running = app->logic().search_state().in_flight;
  ASSERT_FALSE(work_running.expired());
  ASSERT_TRUE(QTest::qWaitFor([&] { return sent.load(); }, 10000));
  QTest::qWait(300);  // into the decoding and the reading
  ASSERT_FALSE(work_running.expired()) << "the answer was read too soon to close the window during it";

  const auto start = std::chrono::steady_clock::now();
  QTest::mouseClick(qobject_cast<QWidget*>(ws.control_object(mw::close_button)), Qt::LeftButton);
  EXPECT_EQ(app->main_destroyed(), 1);
  app.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_TRUE(QTest::qWaitFor([&] { return work_running.expired(); }, 3000));
  peer.reset();
}

TEST(MainWindowFailedSearch, TheBoxNamesTheCauseKeepsTheListAndTheClockGoesOn) {
  Settings settings;
  settings.api_url = "http://127.0.0.1:" + std::to_string(lirova::testing::unused_loopback_port());
  lirova::testing::RealMainWindow app(settings);
  ASSERT_TRUE(app.wait_until_active());
  QtWindowSystem& ws = app.ws();
  ui::list_page(app.logic().search_state().results, ws.result_list(), {Song{"kept", "", "", "", ""}});

  testing::make_the_clock_quick(ws);
  testing::SeenMessageBox seen;
  bool clock_changed = false;
  testing::answer_next_message_box(ws, &seen, [&] {
    const Text before = ws.text(mw::clock_line);
    clock_changed = QTest::qWaitFor([&] { return ws.text(mw::clock_line) != before; }, 3000);
  });
  ws.set_text(mw::search_box, "abc");
  QTest::mouseClick(qobject_cast<QWidget*>(ws.control_object(mw::search_button)), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.text.isEmpty(); }, 5000));

  EXPECT_EQ(seen.text, QStringLiteral("没找到：无法连接到搜索服务"));
  EXPECT_TRUE(clock_changed);
  EXPECT_EQ(ws.text(mw::status_line), gbk("没找到：无法连接到搜索服务"));
  EXPECT_EQ(shown_rows(ws), 1);
  EXPECT_EQ(shown_cell(ws, 0, 1), "kept");
}

}  // namespace
}  // namespace lirova::ui::qt
