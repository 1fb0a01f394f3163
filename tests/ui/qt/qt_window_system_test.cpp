// The Qt window system: events from real input, control operations, windows.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <new>
#include <thread>

#include <QAbstractItemView>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "qt_test_support.h"
#include "search/answer_rows.h"
#include "shown_list.h"
#include "ui/control_tables.h"
#include "ui/qt/qt_text.h"
#include "ui/qt/qt_window_system.h"
#include "ui/qt/widgets.h"

namespace lirova::ui::qt {
namespace {

namespace mw = main_window;
using testing::answer_next_message_box;
using testing::RecordingSink;
using testing::SeenEvent;
using testing::SeenMessageBox;

// Gives each test a fresh window system with the main window loaded, shown and active, then feeds
// it real mouse and keyboard input or direct calls. Events flow from the widgets through the
// window system into `sink_`, where a test reads them from `seen` or answers them through `react`.
// The result list draws the songs held in `songs_`, so a change there has to be followed by a
// report to the view. Many outcomes arrive through the event loop, which is why tests wait for a
// condition before they check the order of what happened.
class QtWindowSystemTest : public ::testing::Test {
 protected:
  // The list and the sink are attached before the main window loads, so both are in place for
  // whatever loading sets off. Waiting for exposure and activation comes next, because clicks need
  // a laid-out window and focus needs an active one.
  void SetUp() override {
    ws_ = std::make_unique<QtWindowSystem>(Settings{}, [this] { ++main_destroyed_; });
    ws_->result_list().show_list(&songs_);
    ws_->set_event_sink(&sink_);
    ws_->load_window(WindowId::Main);
    window_ = ws_->window_widget(WindowId::Main);
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    // Start-up events are dropped here, so that a test sees what its own input caused.
    sink_.seen.clear();
  }

  // The window system goes first, while the sink and the songs it points to still exist. A test
  // that has already reset it can pass through here too, as resetting an empty pointer does
  // nothing.
  void TearDown() override {
    ws_.reset();
    // Windows handed to deleteLater go now, so that the sanitizer sees them freed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Gives null for a control that has no object at the moment, and for one that is not a widget,
  // such as the clock's timer.
  QWidget* widget(Control control) const { return qobject_cast<QWidget*>(ws_->control_object(control)); }

  // Appends songs to the list, as the logic does, and tells the view.
  void append(std::vector<Song> songs) {
    // The old size is taken before the songs move in, since it is the index of the first new row:
    // two songs added to a list of three are reported as `show_appended(3, 2)`.
    const std::size_t first = songs_.size();
    // The count that `append` returns is what the view is told, not the size of the argument; when
    // it is zero the view hears nothing.
    const std::size_t added = songs_.append(std::move(songs), kMaxListedRows);
    if (added > 0) ws_->result_list().show_appended(first, added);
  }

  // The sink and the songs are declared ahead of `ws_`, and members are destroyed in reverse
  // order, so they outlive the window system that holds their addresses.
  RecordingSink sink_;
  SongList songs_;  // the result list's songs, as the logic would own them
  std::unique_ptr<QtWindowSystem> ws_;
  QWidget* window_ = nullptr;
  // Raised by the callback given to the window system's constructor, which lets a test tell the
  // end of the main window from that of another window.
  int main_destroyed_ = 0;
};

TEST_F(QtWindowSystemTest, InputOnControlsBecomesEventsNamingTheControl) {
  QTest::mouseClick(widget(mw::search_button), Qt::LeftButton);
  QTest::mousePress(widget(mw::kuwo_tab), Qt::LeftButton);
  QTest::mousePress(widget(mw::netease_tab), Qt::RightButton);  // only the left button counts
  QTest::keyClick(widget(mw::search_box), Qt::Key_Return);
  QTest::keyClick(widget(mw::search_box), Qt::Key_Enter, Qt::KeypadModifier);
  QTest::keyClick(widget(mw::search_box), Qt::Key_A);
  QTest::mouseClick(widget(mw::close_button), Qt::LeftButton, {}, QPoint(12, 12));

  // Clicks move the focus and the clock ticks at its own pace, so those events are left out before
  // the exact comparison.
  std::vector<SeenEvent> clicks_and_keys;
  for (const SeenEvent& e : sink_.seen)
    if (e.kind != EventKind::FocusIn && e.kind != EventKind::FocusOut && e.kind != EventKind::Timer)
      clicks_and_keys.push_back(e);
  // The main Return key and the keypad's Enter both arrive as `kEnterKey`, while a letter keeps
  // its Qt key code. The right press on the second tab has no entry at all.
  const std::vector<SeenEvent> expected = {
      {EventKind::Clicked, WindowId::Main, "超级按钮1"},
      {EventKind::LeftPressed, WindowId::Main, "酷我"},
      {EventKind::KeyPressed, WindowId::Main, "编辑框1", kEnterKey},
      {EventKind::KeyPressed, WindowId::Main, "编辑框1", kEnterKey},
      {EventKind::KeyPressed, WindowId::Main, "编辑框1", Qt::Key_A},
      {EventKind::Clicked, WindowId::Main, "关闭"},
  };
  EXPECT_EQ(clicks_and_keys, expected);
}

TEST_F(QtWindowSystemTest, RowsAreSelectedSeveralAtATimeAndTheContextMenuIsAskedForByMouseOrKey) {
  append(std::vector<Song>(6, Song{"x", "", "", "", ""}));
  auto* list = qobject_cast<QAbstractItemView*>(widget(mw::result_list));
  QCoreApplication::processEvents();
  // Gives a point in the viewport's coordinates, so the mouse events below are sent to the
  // viewport and not to the list widget around it.
  const auto row_centre = [&](int row) { return list->visualRect(list->model()->index(row, 1)).center(); };
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row_centre(1));
  // Shift extends the selection from the row clicked before, so rows 1 to 3 are taken.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier, row_centre(3));
  EXPECT_EQ(ws_->result_list().selected_rows(), (std::vector<std::size_t>{1, 2, 3}));
  // Ctrl adds row 5 to the three and makes it the current row, which is the one `selected_row`
  // reports.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, row_centre(5));
  EXPECT_EQ(ws_->result_list().selected_rows(), (std::vector<std::size_t>{1, 2, 3, 5}));
  EXPECT_EQ(ws_->result_list().selected_row(), 5);  // the current one

  // The selection is copied at the moment the handler runs, since that is what a menu would act
  // on.
  std::vector<std::vector<std::size_t>> seen_rows;
  sink_.react = [&](const Event& e) {
    if (e.kind == EventKind::ContextMenu) seen_rows.push_back(ws_->result_list().selected_rows());
  };
  // The right button: the press selects, and the desktop sends the menu's
  // request to the viewport (QTest sends the press alone).
  QTest::mousePress(list->viewport(), Qt::RightButton, {}, row_centre(4));
  QContextMenuEvent by_mouse(QContextMenuEvent::Mouse, row_centre(4), list->viewport()->mapToGlobal(row_centre(4)));
  QCoreApplication::sendEvent(list->viewport(), &by_mouse);
  QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, row_centre(4));
  list->setFocus();
  QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
  QContextMenuEvent by_key(QContextMenuEvent::Keyboard, row_centre(2), list->viewport()->mapToGlobal(row_centre(2)));
  // A request from the keyboard goes to the list itself, which has the focus, whereas the mouse's
  // went to the viewport.
  QCoreApplication::sendEvent(list, &by_key);
  QCoreApplication::processEvents();
  ASSERT_EQ(seen_rows.size(), 2u);
  // Row 4 was outside the selection of 1, 2, 3 and 5, so the right press replaced it with that row
  // alone.
  EXPECT_EQ(seen_rows[0], (std::vector<std::size_t>{4}));
  EXPECT_EQ(seen_rows[1].size(), 6u);  // Ctrl+A took every row
}

TEST_F(QtWindowSystemTest, AMenuWithASubmenuReportsTheEntryAndTheItemTaken) {
  // The answerer stands in for the user: it gets the built menu and triggers an item in the
  // submenu.
  ws_->set_menu_answerer([](QMenu& menu) {
    const QList<QAction*> entries = menu.actions();
    ASSERT_EQ(entries.size(), 2);
    ASSERT_NE(entries[1]->menu(), nullptr);
    // A single ampersand in a Qt menu text marks a shortcut letter, so it has to be doubled to
    // appear as itself.
    EXPECT_EQ(entries[1]->menu()->actions().at(1)->text(), QStringLiteral("A && B"));
    entries[1]->menu()->actions().at(1)->trigger();
  });
  std::optional<MenuPick> taken;
  ws_->dialogs().choose_in_menu({MenuEntry{gbk("播放")}, MenuEntry{gbk("收藏到…"), {gbk("我喜欢"), "A & B"}}},
                                [&](MenuPick pick) { taken = pick; });
  // The pick comes back through a callback, so the test lets the event loop run until it is there.
  ASSERT_TRUE(QTest::qWaitFor([&] { return taken.has_value(); }, 5000));
  // Both numbers count from zero: the second entry of the menu, and the second item of its
  // submenu.
  EXPECT_EQ(*taken, (MenuPick{1, 1}));
}

TEST_F(QtWindowSystemTest, DoubleClickOnARowReachesTheHandlerWithThatRowSelected) {
  append(std::vector<Song>(3, Song{"x", "", "", "", ""}));
  auto* list = qobject_cast<QAbstractItemView*>(widget(mw::result_list));
  QCoreApplication::processEvents();  // rows laid out, as on screen
  const QRect second_row = list->visualRect(list->model()->index(1, 2));
  // No row is reported as -1, so -2 can remain only if the handler did not run.
  int selection_seen = -2;
  sink_.react = [&](const Event& e) {
    if (e.kind == EventKind::DoubleClicked) selection_seen = ws_->result_list().selected_row();
  };
  // As a mouse does it: a click, then the second press of the double-click.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second_row.center());
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second_row.center());
  EXPECT_TRUE(sink_.saw(EventKind::DoubleClicked, "超级列表框1"));
  EXPECT_EQ(selection_seen, 1);
}

TEST_F(QtWindowSystemTest, FocusChangesOfEditBoxesAreReported) {
  // The focus is first moved elsewhere and the record cleared, so that `set_focus` makes a real
  // change whichever control had it before.
  widget(mw::result_list)->setFocus();
  sink_.seen.clear();
  ws_->set_focus(mw::search_box);
  EXPECT_TRUE(sink_.saw(EventKind::FocusIn, "编辑框1"));
  widget(mw::result_list)->setFocus();
  EXPECT_TRUE(sink_.saw(EventKind::FocusOut, "编辑框1"));
  // One in total also shows that the result list, which took the focus last, reported no FocusIn
  // of its own.
  EXPECT_EQ(sink_.count(EventKind::FocusIn), 1);
}

TEST_F(QtWindowSystemTest, CreatedIsHandledInsideLoadWindowAndTheClockTicks) {
  RecordingSink sink;
  bool created_inside_load = false;
  bool loading = false;
  sink.react = [&](const Event& e) {
    // Copies the flag that is true only during the `load_window` call, so a Created event
    // delivered later from the event loop would leave this false.
    if (e.kind == EventKind::Created && e.window == WindowId::About) created_inside_load = loading;
  };
  ws_->set_event_sink(&sink);
  loading = true;
  ws_->load_window(WindowId::About);
  loading = false;
  EXPECT_TRUE(created_inside_load);
  EXPECT_TRUE(ws_->window_exists(WindowId::About));
  ws_->load_window(WindowId::About);  // already there: no second window, no second Created
  // The window system still has the local sink here, so a second Created from the repeated load
  // would have been counted.
  EXPECT_EQ(sink.count(EventKind::Created), 1);

  // The clock timer of the main window runs once a second.
  EXPECT_TRUE(QTest::qWaitFor([&] { return sink.saw(EventKind::Timer, "时钟1"); }, 3000));
  // The local sink dies with this test body, before `TearDown` destroys the windows, so the
  // fixture's sink has to be put back first.
  ws_->set_event_sink(&sink_);
}

TEST_F(QtWindowSystemTest, EventsWaitForTheRunningHandlerAndForAnOpenMessageBoxButTheClockGoesOn) {
  // A quicker clock, so that ticks pile up without a long wait.
  auto* clock = qobject_cast<QTimer*>(ws_->control_object(mw::clock_timer));
  ASSERT_NE(clock, nullptr);
  const int interval = clock->interval();
  clock->setInterval(20);
  int ticks = 0;
  // Counts the timer's own timeouts, whether or not they reach the sink; that is how the test
  // knows ticks are being held back.
  QObject::connect(clock, &QTimer::timeout, [&] { ++ticks; });
  ws_->set_focus(mw::search_box);
  sink_.seen.clear();
  std::vector<std::string> order;
  sink_.react = [&](const Event& e) {
    // Clicks get a suffix, so they can be told from other events of the same control, such as its
    // focus changes.
    order.push_back(std::string(e.control) + (e.kind == EventKind::Clicked ? " clicked" : ""));
    // The rest runs for the search button alone; the download button's click and the ticks are
    // just recorded.
    if (e.kind != EventKind::Clicked || e.control != "超级按钮1") return;
    // Queued from inside the running handler, so it has to wait for the handler to end and, as the
    // box opens before that, for the box to close as well.
    ws_->run_in_turn([&] { order.push_back("in turn"); });
    // Busy without a box: clock ticks pile up.
    const int ticks_busy = ticks;
    // Waiting here runs a nested event loop, which is where a second handler could start if events
    // were not held back.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= ticks_busy + 2; }));
    // The box opens and the handler goes on. While the box is open the clock
    // ticks, focus leaves the search box, and a click comes in.
    answer_next_message_box(*ws_, nullptr, [&] {
      // Runs with the box open and before its OK is clicked, so whatever happens in here has to be
      // handled or held while the box is up.
      const int ticks_before = ticks;
      EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= ticks_before + 2; }));
      clock->setInterval(interval);  // and no more ticks until the test is over
      QTest::mouseClick(widget(mw::download_button), Qt::LeftButton);
    });
    // The continuation marks the point in `order` that splits what ran behind the box from what
    // had to wait for it.
    ws_->dialogs().message_box("busy", [&] { order.push_back("box closed"); });
    order.push_back("handler done");
  };
  QTest::mouseClick(widget(mw::search_button), Qt::LeftButton);
  // The download button's click is the last thing the test needs, and it can be handled only after
  // the box has closed.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return std::find(order.begin(), order.end(), "超级按钮3 clicked") != order.end(); }, 5000));

  EXPECT_EQ(sink_.deepest(), 1) << "no handler runs inside another";
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order[0], "超级按钮1 clicked");
  EXPECT_EQ(order[1], "handler done") << "the handler does not wait for its box";
  const auto closed = std::find(order.begin(), order.end(), "box closed");
  ASSERT_NE(closed, order.end());
  // Skips the first two entries, already checked. With an order of click, "handler done", tick,
  // tick, "box closed", "in turn", this range holds the two ticks and `after` starts at "in turn".
  const std::vector<std::string> behind_box(order.begin() + 2, closed);
  const std::vector<std::string> after(closed + 1, order.end());
  EXPECT_GE(behind_box.size(), 2u);
  EXPECT_EQ(std::count(behind_box.begin(), behind_box.end(), "时钟1"), static_cast<long>(behind_box.size()))
      << "only clock ticks ran while the box was open";
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.front(), "in turn") << "the box's continuation first, then what waited, in order";
  EXPECT_EQ(std::count(after.begin(), after.end(), "时钟1"), 1) << "ticks that piled up come as one";
  EXPECT_EQ(std::count(after.begin(), after.end(), "超级按钮3 clicked"), 1);
  EXPECT_EQ(std::count(after.begin(), after.end(), "in turn"), 1);
}

TEST_F(QtWindowSystemTest, BackgroundWorkRunsOffTheInterfaceThreadAndComesBackOnIt) {
  const std::thread::id interface_thread = std::this_thread::get_id();
  // Both flags are shared between the worker and the interface thread, so they are atomic. `order`
  // is plain, as only code on the interface thread touches it.
  std::atomic<bool> release{false};
  std::atomic<bool> returned{false};
  std::thread::id work_thread;
  std::vector<std::string> order;
  ws_->background().run([&] {
    work_thread = std::this_thread::get_id();
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    returned = true;
    // The work returns the function to be run afterwards; the check inside it fails if that
    // function is called on the worker's thread.
    return std::function<void()>([&] {
      EXPECT_EQ(std::this_thread::get_id(), interface_thread);
      order.push_back("continuation");
    });
  });
  // While the work waits, the interface thread handles events.
  QTest::mouseClick(widget(mw::search_button), Qt::LeftButton);
  EXPECT_TRUE(sink_.saw(EventKind::Clicked, "超级按钮1"));
  // The work is still looping on `release`, so no continuation can exist yet. The first click
  // could not set it either, because `react` is assigned only below.
  EXPECT_TRUE(order.empty());

  // A continuation that arrives while a handler runs waits for it.
  sink_.react = [&](const Event& e) {
    if (e.kind != EventKind::Clicked) return;
    // Set inside the handler, so the work ends and hands back its continuation while this handler
    // is still running.
    release = true;
    // The continuation is handed back moments after the work returns; were
    // it let in during a handler, this nested loop would run it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return returned.load(); }, 3000));
    // Here the wait is expected to run out: 100 ms of event loop inside the handler must pass
    // without the continuation being let in.
    EXPECT_FALSE(QTest::qWaitFor([&] { return !order.empty(); }, 100));
    order.push_back("handler done");
  };
  QTest::mouseClick(widget(mw::search_button), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return order.size() == 2; }, 3000));
  EXPECT_EQ(order, (std::vector<std::string>{"handler done", "continuation"}));
  // Read only now, after the continuation has come back, so the worker's write to this plain
  // variable is already complete.
  EXPECT_NE(work_thread, interface_thread);
}

TEST_F(QtWindowSystemTest, WorkThatThrowsEndsNothingButItself) {
  // One exception derives from `std::exception` and the next is a bare int, so a handler for
  // standard exceptions alone would not cover both.
  ws_->background().run([]() -> std::function<void()> { throw std::bad_alloc(); });
  ws_->background().run([]() -> std::function<void()> { throw 7; });
  bool later_work_came_back = false;
  // Work queued after the two failures still has to run and return, which shows that the runner
  // itself survived them.
  ws_->background().run([&] { return std::function<void()>([&] { later_work_came_back = true; }); });
  EXPECT_TRUE(QTest::qWaitFor([&] { return later_work_came_back; }, 3000));
}

TEST_F(QtWindowSystemTest, AtItsEndWorkThatCannotBeCancelledIsLetGo) {
  // The flags are shared pointers copied into the work, because the work goes on after the window
  // system is gone and could otherwise use locals that no longer exist.
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto returned = std::make_shared<std::atomic<bool>>(false);
  auto continued = std::make_shared<std::atomic<bool>>(false);
  ws_->background().run([release, returned, continued] {
    while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    returned->store(true);
    return std::function<void()>([continued] { continued->store(true); });
  });
  // The work is still waiting for `release` at this point, so destroying the window system must
  // not wait for it to finish; three seconds is the limit allowed.
  const auto start = std::chrono::steady_clock::now();
  ws_.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));

  // Let go, the work runs to its end without the window system, and its
  // continuation goes nowhere.
  release->store(true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return returned->load(); }, 3000));
  // The continuation holds the flag: once the test holds the only copy, the
  // continuation is neither running, nor waiting in a queue, nor to come.
  EXPECT_TRUE(QTest::qWaitFor([&] { return continued.use_count() == 1; }, 3000));
  // Checked last, when no copy of the continuation is left that could still set the flag.
  EXPECT_FALSE(continued->load());
}

TEST_F(QtWindowSystemTest, DestroyingAWindowFromItsOwnButtonAnnouncesItFirst) {
  ws_->load_window(WindowId::MenuPopup);
  sink_.seen.clear();
  // Stays false if the announcement comes too late, after the window has already been taken out of
  // the window system.
  bool existed_during_announcement = false;
  sink_.react = [&](const Event& e) {
    // The window is destroyed from within its own button's click, so the button must outlive the
    // signal it is still sending; deletion has to be deferred.
    if (e.kind == EventKind::Clicked) ws_->destroy_window(e.window);
    if (e.kind == EventKind::AboutToBeDestroyed) {
      existed_during_announcement = ws_->window_exists(e.window);
      ws_->destroy_window(e.window);  // a nested destroy of the same window does nothing
    }
  };
  QTest::mouseClick(qobject_cast<QWidget*>(ws_->control_object(menu_popup::join_us_button)), Qt::LeftButton);
  EXPECT_TRUE(existed_during_announcement);
  EXPECT_FALSE(ws_->window_exists(WindowId::MenuPopup));
  EXPECT_EQ(sink_.count(EventKind::AboutToBeDestroyed), 1);
  // The control can no longer be looked up, even though its widget may still be waiting for
  // deferred deletion.
  EXPECT_EQ(ws_->control_object(menu_popup::join_us_button), nullptr);
  ws_->destroy_window(WindowId::MenuPopup);  // already gone
  EXPECT_EQ(sink_.count(EventKind::AboutToBeDestroyed), 1);
  // Carries out the pending deletion of the popup, so the next check covers its real end and not
  // just its removal.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(main_destroyed_, 0);

  // The main window's own close button ends the application.
  QTest::mouseClick(widget(mw::close_button), Qt::LeftButton, {}, QPoint(12, 12));
  // The reaction set above is still in place, so this click also destroyed its window; this time
  // it is the main one, and the constructor's callback ran once.
  EXPECT_EQ(main_destroyed_, 1);
  EXPECT_FALSE(ws_->window_exists(WindowId::Main));
}

TEST_F(QtWindowSystemTest, ACloseRequestFromTheDesktopClosesAsTheWindowsOwnButtonDoes) {
  ws_->load_window(WindowId::About);
  QWidget* about = ws_->window_widget(WindowId::About);
  sink_.seen.clear();
  // There is no wait before the checks, so the window has to be announced and removed within the
  // call to `close`.
  about->close();
  EXPECT_FALSE(ws_->window_exists(WindowId::About));
  EXPECT_EQ(sink_.seen, (std::vector<SeenEvent>{{EventKind::AboutToBeDestroyed, WindowId::About, ""}}));

  // The main window's close request is its close button's click: the logic
  // decides whether it quits or hides to the tray.
  sink_.seen.clear();
  window_->close();
  // Unlike the other window's announcement, the click may arrive later through the event loop, so
  // it is waited for.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !sink_.seen.empty(); }));
  EXPECT_EQ(sink_.seen, (std::vector<SeenEvent>{{EventKind::Clicked, WindowId::Main, "关闭"}}));
  // The recording sink does not react to the click, so the window stays: the request alone closes
  // nothing.
  EXPECT_TRUE(ws_->window_exists(WindowId::Main));
}

TEST_F(QtWindowSystemTest, APopupThatLosesActivationIsTold) {
  ws_->load_window(WindowId::MenuPopup);
  QWidget* popup = ws_->window_widget(WindowId::MenuPopup);
  ASSERT_TRUE(QTest::qWaitForWindowActive(popup));
  const auto popup_deactivations = [&] {
    // An event about a whole window carries an empty control name, and the comparison covers that
    // too.
    return std::count(sink_.seen.begin(), sink_.seen.end(), SeenEvent{EventKind::Deactivated, WindowId::MenuPopup, ""});
  };
  // Checked before the focus moves, so that the single event counted afterwards can come only from
  // the main window being activated.
  EXPECT_EQ(popup_deactivations(), 0);
  window_->activateWindow();
  EXPECT_TRUE(QTest::qWaitFor([&] { return popup_deactivations() == 1; }));
}

TEST_F(QtWindowSystemTest, WindowOperationsMoveHideAndDisable) {
  ws_->set_window_left(WindowId::Main, 40);
  ws_->set_window_top(WindowId::Main, 60);
  EXPECT_EQ(ws_->window_left(WindowId::Main), 40);
  EXPECT_EQ(ws_->window_top(WindowId::Main), 60);
  EXPECT_EQ(ws_->screen_width(), QGuiApplication::primaryScreen()->geometry().width());
  // Hidden and disabled together, then restored in the reverse order, so each flag is seen to
  // change in both directions.
  ws_->set_window_visible(WindowId::Main, false);
  ws_->set_window_enabled(WindowId::Main, false);
  EXPECT_FALSE(window_->isVisible());
  EXPECT_FALSE(window_->isEnabled());
  ws_->set_window_enabled(WindowId::Main, true);
  ws_->set_window_visible(WindowId::Main, true);
  EXPECT_TRUE(window_->isVisible());
  EXPECT_TRUE(window_->isEnabled());
  EXPECT_EQ(ws_->control_left(mw::menu_button), 682);
  // The second argument is the amount taken off the height, not the new height.
  ws_->shorten_control(mw::result_list, kFilledResultListTrim);
  EXPECT_EQ(widget(mw::result_list)->height(), kFilledResultListHeight);
  EXPECT_EQ(widget(mw::result_list)->pos(), QPoint(8, 106)) << "only the height changes";
  // A trim of zero brings back the full height, so the trim is measured from the control's
  // original size and repeated calls do not add up.
  ws_->shorten_control(mw::result_list, 0);
  EXPECT_EQ(widget(mw::result_list)->height(), kResultListHeight);
}

TEST_F(QtWindowSystemTest, ChineseTextCrossesIntactBothWays) {
  // The same words are compared twice: as a Qt string in the widget, which shows the conversion
  // going in, and as `Text` read back, which shows it coming out.
  const Text song = gbk("歌曲名称不能为空！");
  ws_->set_text(mw::search_box, song);
  EXPECT_EQ(qobject_cast<QLineEdit*>(widget(mw::search_box))->text(), QStringLiteral("歌曲名称不能为空！"));
  EXPECT_EQ(ws_->text(mw::search_box), song);
  ws_->set_text(mw::load_more_button, gbk("请稍等..."));
  EXPECT_EQ(ws_->text(mw::load_more_button), gbk("请稍等..."));
  // Label text stays plain text even when it looks like markup.
  ws_->set_text(mw::status_line, "<b>x</b>");
  // If Qt guessed the format, this text would be drawn as a bold x and the tags would vanish from
  // the screen.
  EXPECT_EQ(qobject_cast<QLabel*>(widget(mw::status_line))->textFormat(), Qt::PlainText);
  EXPECT_EQ(ws_->text(mw::status_line), "<b>x</b>");
}

TEST_F(QtWindowSystemTest, TheResultListRendersTheSongsItIsToldOfNumberedByPlace) {
  SongListView& list = ws_->result_list();
  EXPECT_EQ(shown_rows(*ws_), 0);
  // -1 stands for no row, and a cell outside the list reads as an empty string, so neither call
  // needs a check beforehand.
  EXPECT_EQ(list.selected_row(), -1);
  EXPECT_EQ(shown_cell(*ws_, 0, 1), "");
  append({Song{}, Song{gbk("晴天"), "", "http://a/b.mp3", "[00:01.00]x", "qq"}});
  EXPECT_EQ(shown_cell(*ws_, 1, 3), "http://a/b.mp3");
  EXPECT_EQ(shown_cell(*ws_, 1, 1), gbk("晴天"));
  // Column 0 is worked out from the row's place, counted from one, so the song at index 1 shows
  // "2".
  EXPECT_EQ(shown_cell(*ws_, 0, 0), "1");
  EXPECT_EQ(shown_cell(*ws_, 1, 0), "2");
  EXPECT_EQ(shown_cell(*ws_, 0, 1), "");
  // Rows before the start and past the end give the same empty text as a song without a name.
  EXPECT_EQ(shown_cell(*ws_, -1, 3), "");
  EXPECT_EQ(shown_cell(*ws_, 5, 1), "");
  EXPECT_EQ(shown_cell(*ws_, 1, 4), "") << "the lyrics and the service are no column";
  EXPECT_EQ(shown_rows(*ws_), 2);

  auto* view = qobject_cast<QAbstractItemView*>(widget(mw::result_list));
  QCoreApplication::processEvents();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(1, 1)).center());
  EXPECT_EQ(list.selected_row(), 1);

  // A page appended in one step follows the rows already there and keeps the selection.
  append({Song{gbk("七里香"), gbk("周杰伦"), "http://a/c.mp3", "", ""}, Song{}});
  // An empty page adds nothing, so the helper does not report it and the four rows stay as they
  // are.
  append({});
  EXPECT_EQ(shown_rows(*ws_), 4);
  EXPECT_EQ(shown_cell(*ws_, 1, 1), gbk("晴天"));
  EXPECT_EQ(shown_cell(*ws_, 2, 2), gbk("周杰伦"));
  EXPECT_EQ(shown_cell(*ws_, 3, 0), "4");
  EXPECT_EQ(list.selected_row(), 1);
  QCoreApplication::processEvents();
  EXPECT_EQ(view->model()->index(2, 1).data().toString(), QStringLiteral("七里香"));
  // The bottom of a `QRect` is its last pixel line, so a row that follows without a gap starts one
  // below it.
  EXPECT_EQ(view->visualRect(view->model()->index(3, 0)).top(),
            view->visualRect(view->model()->index(2, 0)).bottom() + 1);

  list.select_row(9);
  EXPECT_EQ(list.selected_row(), 1) << "a row outside the list is ignored";
  list.select_row(3);
  EXPECT_EQ(list.selected_row(), 3);

  // Songs the view has not been told of yet are not shown; a report out of
  // step with the list shows the list afresh.
  songs_.append({Song{"a", "", "", "", ""}, Song{"b", "", "", "", ""}}, kMaxListedRows);
  // The songs went into the list directly and not through `append`, so the view still counts four
  // rows while the list holds six.
  EXPECT_EQ(shown_rows(*ws_), 4);
  // The view shows four rows, so a report starting at 5 does not fit; it has to take all six from
  // the list instead of adding one row.
  list.show_appended(5, 1);
  EXPECT_EQ(shown_rows(*ws_), 6);
  EXPECT_EQ(shown_cell(*ws_, 5, 1), "b");

  songs_.clear();
  // The view is told after the songs are gone, and it must drop its selection along with the rows.
  list.show_cleared();
  EXPECT_EQ(shown_rows(*ws_), 0);
  EXPECT_EQ(list.selected_row(), -1);
}

// Another service's rows go in between the listed ones: what the user is on
// stays on its song, and a list scrolled down keeps its top row.
TEST_F(QtWindowSystemTest, RowsInsertedBetweenKeepSelectionCurrentAndTopOnTheirSongs) {
  // Forty numbered songs are more than the window shows, so the list can scroll, and the names
  // tell where a song has moved to.
  std::vector<Song> page;
  for (int n = 0; n < 40; ++n) page.push_back(Song{"old" + std::to_string(n), "", "", "", ""});
  append(std::move(page));
  auto* view = qobject_cast<QAbstractItemView*>(widget(mw::result_list));
  QCoreApplication::processEvents();
  ws_->result_list().select_row(20);
  view->scrollTo(view->model()->index(10, 0), QAbstractItemView::PositionAtTop);
  QCoreApplication::processEvents();
  // The point just inside the viewport's corner lies on the top row; this makes sure the scroll
  // took effect before anything is inserted.
  ASSERT_EQ(view->indexAt(QPoint(1, 1)).row(), 10);

  // New rows before the top one, between the top and the selection, and at the end.
  const std::vector<std::size_t> places = {0, 1, 5, 15, 16, 44};
  std::vector<Song> inserted;
  for (std::size_t k = 0; k < places.size(); ++k) inserted.push_back(Song{"new" + std::to_string(k), "", "", "", ""});
  // The places are indexes in the finished list: 40 old rows and 6 new ones make 46, and the new
  // song k ends up at `places[k]`.
  songs_.insert(places, std::move(inserted));
  ws_->result_list().show_inserted(places);
  QCoreApplication::processEvents();

  EXPECT_EQ(shown_rows(*ws_), 46);
  for (std::size_t k = 0; k < places.size(); ++k)
    EXPECT_EQ(shown_cell(*ws_, static_cast<int>(places[k]), 1), "new" + std::to_string(k));
  // Five of the new rows land ahead of this song, so it moves from row 20 to row 25 and the
  // selection has to move with it.
  EXPECT_EQ(shown_cell(*ws_, ws_->result_list().selected_row(), 1), "old20");
  EXPECT_EQ(view->currentIndex().row(), ws_->result_list().selected_row());
  // Three of the new rows, at 0, 1 and 5, land above the old top row, so it moves from 10 to 13
  // and the view has to scroll by as much.
  EXPECT_EQ(shown_cell(*ws_, view->indexAt(QPoint(1, 1)).row(), 1), "old10");
}

TEST_F(QtWindowSystemTest, VisibilityAndLookOperations) {
  ws_->set_visible(mw::load_more_button, false);
  // `isHidden` asks for the widget's own flag, whereas `isVisible` would also depend on the window
  // around it.
  EXPECT_TRUE(widget(mw::load_more_button)->isHidden());
  ws_->set_window_visible(WindowId::Main, false);
  ws_->set_visible(mw::load_more_button, true);
  EXPECT_FALSE(widget(mw::load_more_button)->isHidden()) << "the control's own flag, whatever its window";
  ws_->set_window_visible(WindowId::Main, true);

  ws_->set_tab_style(mw::kuwo_tab, kSelectedTabStyle);
  ws_->set_tab_colour(mw::kuwo_tab, Rgb{0, 0, 0});
  auto* tab = qobject_cast<ClickableLabel*>(widget(mw::kuwo_tab));
  // The style and the colour are set by separate calls, and both are read back at the end, so the
  // second must not undo the first.
  EXPECT_EQ(tab->tab_style(), kSelectedTabStyle);
  EXPECT_EQ(tab->tab_colour(), QColor(0, 0, 0));

  ws_->set_line_colour(mw::search_frame, Rgb{3, 155, 229});
  EXPECT_EQ(qobject_cast<ShapeFrame*>(widget(mw::search_frame))->line_colour(), QColor(3, 155, 229));
  ws_->set_text_colour(mw::search_box, Rgb{192, 192, 192});
  // The colour is read from the palette's text role, which is the one an edit box draws its text
  // with.
  EXPECT_EQ(widget(mw::search_box)->palette().color(QPalette::Text), QColor(192, 192, 192));

  ws_->set_enabled(mw::search_button, false);
  EXPECT_FALSE(widget(mw::search_button)->isEnabled());
}

TEST_F(QtWindowSystemTest, MessageBoxShowsTheTextWithOnlyAnOkButtonAndGoesOnOnceClosed) {
  SeenMessageBox seen;
  // The answerer is installed before the box is opened, as it is what clicks OK; without it the
  // wait below would run out.
  answer_next_message_box(*ws_, &seen);
  bool closed = false;
  ws_->dialogs().message_box(gbk("没找到"), [&] { closed = true; });
  EXPECT_FALSE(closed) << "the call does not wait for the box";
  ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 3000));
  EXPECT_EQ(seen.modality, Qt::ApplicationModal) << "no window behind it takes input";
  EXPECT_EQ(seen.title, QStringLiteral("Lirova"));
  EXPECT_EQ(seen.text, QStringLiteral("没找到"));
  EXPECT_EQ(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

TEST_F(QtWindowSystemTest, ClipboardHoldsTheText) {
  ws_->clipboard().set_text("http://127.0.0.1/song/1.wav");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("http://127.0.0.1/song/1.wav"));
}

// Receives URLs in place of the desktop's programs. `QDesktopServices` calls the slot by its name,
// which needs the meta-object that `Q_OBJECT` declares and the included moc file defines.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  void open(const QUrl& url) { opened.push_back(url); }
};

TEST_F(QtWindowSystemTest, OnlyWebPagesGoToTheBrowser) {
  UrlCatcher catcher;
  // The schemes that must be refused get a handler too, so a refused URL that slipped through
  // would show up in `opened` instead of starting a program.
  for (const char* scheme : {"http", "https", "file", "javascript", "mailto"})
    QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
  for (const char* url : {"https://qm.example/join?k=1", "HTTP://example.net/", "file:///etc/passwd",
                          "javascript:alert(1)", "mailto:a@b", "", "not a url"})
    ws_->browser().open(url);
  // The catcher is a local object, so its handlers are taken back before it goes out of scope.
  for (const char* scheme : {"http", "https", "file", "javascript", "mailto"})
    QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
  EXPECT_EQ(catcher.opened, (QList<QUrl>{QUrl(QStringLiteral("https://qm.example/join?k=1")),
                                         QUrl(QStringLiteral("http://example.net/"))}));
}

TEST(ClockReading, WeekdayCountsFromSunday) {
  // Qt counts Monday as 1 and Sunday as 7; here Sunday is 1, so Monday moves to 2 and Saturday
  // from 6 to 7.
  const std::vector<std::pair<int, int>> qt_to_sunday_first = {{7, 1}, {1, 2}, {3, 4}, {6, 7}};
  for (const auto& [qt_day, expected] : qt_to_sunday_first) EXPECT_EQ(sunday_first_weekday(qt_day), expected) << qt_day;

  // No window is loaded: the clock can be read from the window system alone.
  QtWindowSystem ws(Settings{}, [] {});
  const ClockReading reading = ws.clock().now();
  // The pattern is anchored at both ends, so extra text around the date and time would fail as
  // well.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                  .match(QString::fromStdString(reading.display))
                  .hasMatch())
      << reading.display;
  EXPECT_EQ(reading.weekday, sunday_first_weekday(QDate::currentDate().dayOfWeek()));
}

}  // namespace
}  // namespace lirova::ui::qt

#include "qt_window_system_test.moc"
