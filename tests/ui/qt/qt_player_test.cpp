// The real main window and player strip with the real window logic, headless,
// against the sample aggregator on 127.0.0.1 and its three-second songs:
// playing through the list, the play modes, lyrics and the keyboard.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include "shown_list.h"
#include "support/local_aggregator.h"
#include "support/real_main_window.h"
#include "ui/controls.h"
#include "ui/qt/player_strip.h"
#include "ui/qt/qt_text.h"
#include "ui/qt/qt_window_system.h"
#include "ui/qt/widgets.h"
#include "ui/ui_logic.h"

namespace lirova::ui::qt {
namespace {

namespace mw = main_window;

// Plays songs through the window with synthetic clicks and key presses, then reads the outcome
// back from the engine, the list, the clipboard and the strip's widgets. Each test gets its own
// aggregator and window from the fixture and usually starts with search(), which fills the list,
// followed by double_click_row() or a key that starts a song. To tell which song is on, the tests
// compare playing_url() with row_url(). Playback and replies from the aggregator arrive through
// Qt's event loop, so outcomes that take time are polled with wait_for().
class PlayerInTheWindow : public ::testing::Test {
 protected:
  // The window has to be active first, because Qt gives widgets keyboard focus only in an active
  // window and many tests check hasFocus(). A fatal failure here keeps gtest from running the test
  // body, so the bodies can use strip_ without a null check.
  void SetUp() override {
    ASSERT_TRUE(app_.wait_until_active());
    strip_ = ws_.player_strip_widget();
    ASSERT_NE(strip_, nullptr);
  }

  QWidget* widget(Control control) const { return app_.widget(control); }
  QAbstractItemView* list() const { return qobject_cast<QAbstractItemView*>(widget(mw::result_list)); }
  // Looks the child up by object name and type, at any depth below the strip. The result is null
  // if either does not match, for instance when a slider is asked for with the default type.
  template <typename T = QToolButton>
  T* strip_child(const char* name) const {
    return strip_->findChild<T*>(QString::fromLatin1(name));
  }

  void search(const char* keyword) { ASSERT_TRUE(app_.search(keyword)); }
  void double_click_row(int row) {
    const QRect area = list()->visualRect(list()->model()->index(row, 1));
    // The plain click has to come first: QAbstractItemView accepts a double-click only on the
    // index that was pressed last and otherwise treats it as a mere press. visualRect() gives
    // viewport coordinates, so both events go to the viewport and not to the list itself.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, area.center());
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, area.center());
  }
  // Column 3 holds the address the engine is given to play; column 1 is the song's title and
  // column 2 the name shown before it in the now-playing line.
  Text row_url(int row) const { return shown_cell(ws_, row, 3); }
  Text playing_url() const { return to_text(strip_->engine().url().toString()); }
  // Runs the event loop until the condition holds and returns false once ms have passed. The
  // default of 20 s leaves ample room for a three-second song to load and play out.
  bool wait_for(const std::function<bool()>& condition, int ms = 20000) { return QTest::qWaitFor(condition, ms); }
  // The Playing state alone is not enough: the position must also have left 0, which shows that
  // the song is really advancing.
  bool sounding() const {
    return strip_->engine().state() == MediaEngine::State::Playing && strip_->engine().position_ms() > 0;
  }
  // Moves the song playing to just before its end, which then comes as it
  // would have at the end of the whole song.
  void skip_to_near_the_end() {
    // Seeking needs a known duration: with 0 the target below would be -300. If the wait times
    // out, the assertion leaves this helper before the seek.
    ASSERT_TRUE(
        wait_for([&] { return sounding() && strip_->engine().can_seek() && strip_->engine().duration_ms() > 0; }));
    // A song of 3000 ms is moved to 2700, so the engine still reaches the end by playing and
    // reports it in the ordinary way.
    strip_->engine().set_position(strip_->engine().duration_ms() - 300);
  }

  // The order of these members matters. The aggregator must exist before app_ takes its settings,
  // and the references and window_ are drawn from app_. Destruction runs in reverse, so the window
  // is gone before the aggregator it talks to.
  lirova::testing::LocalAggregator aggregator_;
  lirova::testing::RealMainWindow app_{aggregator_.settings()};
  QtWindowSystem& ws_ = app_.ws();
  UiLogic& logic_ = app_.logic();
  QWidget* window_ = app_.window();
  PlayerStrip* strip_ = nullptr;
};

TEST_F(PlayerInTheWindow, ASongsEndPlaysTheNextRowAndOnlyTheUsersPlayCopies) {
  search("no-such-song-anywhere");
  double_click_row(0);
  ASSERT_EQ(playing_url(), row_url(0));
  EXPECT_EQ(to_text(QGuiApplication::clipboard()->text()), row_url(0));
  const Text line =
      gbk("“现在为您播放的是:  《") + shown_cell(ws_, 0, 2) + gbk("》  的  《") + shown_cell(ws_, 0, 1) + gbk("》” ");
  ASSERT_TRUE(wait_for([&] { return ws_.text(mw::status_line) == line; })) << "the now-playing line, once it sounds";
  EXPECT_TRUE(sounding());
  // A marker in place of the copied address: if the automatic step to row 1 copied anything, the
  // last check would no longer find it.
  QGuiApplication::clipboard()->setText(QStringLiteral("mine"));

  skip_to_near_the_end();
  ASSERT_TRUE(wait_for([&] { return playing_url() == row_url(1); })) << "the next row after the end";
  EXPECT_EQ(ws_.result_list().selected_row(), 1);
  EXPECT_TRUE(wait_for([&] { return sounding(); }));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("mine"));
}

TEST_F(PlayerInTheWindow, PreviousNextAndThePlayModes) {
  search("no-such-song-anywhere");
  double_click_row(3);
  auto* previous = strip_child("previous_button");
  auto* next = strip_child("next_button");
  auto* mode = strip_child("mode_button");
  ASSERT_TRUE(previous && next && mode);
  EXPECT_TRUE(previous->isEnabled());
  QTest::mouseClick(next, Qt::LeftButton);
  EXPECT_EQ(playing_url(), row_url(4));
  // Next went from row 3 to row 4, so two steps back pass row 3 and end on row 2.
  QTest::mouseClick(previous, Qt::LeftButton);
  QTest::mouseClick(previous, Qt::LeftButton);
  EXPECT_EQ(playing_url(), row_url(2));

  EXPECT_EQ(strip_->mode(), PlayMode::ListOrder);
  QTest::mouseClick(mode, Qt::LeftButton);
  EXPECT_EQ(strip_->mode(), PlayMode::RepeatOne);
  // A repeated song keeps its address, so playing_url() cannot show that it started again. The
  // engine's serial changes with a new start, and the wait below watches for that.
  const int serial = strip_->engine().serial();
  skip_to_near_the_end();
  ASSERT_TRUE(wait_for([&] { return strip_->engine().serial() != serial; }));
  EXPECT_EQ(playing_url(), row_url(2)) << "repeat one plays the same song again";

  // The third mode in the button's cycle: list order, repeat one, shuffle, then list order again.
  QTest::mouseClick(mode, Qt::LeftButton);
  EXPECT_EQ(strip_->mode(), PlayMode::Shuffle);
  QTest::mouseClick(next, Qt::LeftButton);
  EXPECT_NE(playing_url(), row_url(2));
  QTest::mouseClick(mode, Qt::LeftButton);
  EXPECT_EQ(strip_->mode(), PlayMode::ListOrder);
}

TEST_F(PlayerInTheWindow, PlayStopsAfterTheLastRow) {
  search("no-such-song-anywhere");
  // The title in row 5 serves as a keyword that matches one song, which makes row 0 the last row
  // as well.
  const std::string only = gbk_to_utf8(shown_cell(ws_, 5, 1));
  search(only.c_str());
  ASSERT_EQ(shown_rows(ws_), 1);
  double_click_row(0);
  // Taken after the song has started, so that finding the same serial at the end proves no other
  // song was begun, not even this one again.
  const int serial = strip_->engine().serial();
  ASSERT_TRUE(wait_for([&] { return sounding(); }));
  ASSERT_TRUE(strip_child("next_button")->isEnabled()) << "a next page may follow";
  skip_to_near_the_end();
  ASSERT_TRUE(wait_for([&] { return strip_->engine().state() == MediaEngine::State::Stopped; }));
  // The end asks for the next page; once it came back empty, next goes off.
  EXPECT_TRUE(wait_for([&] { return !strip_child("next_button")->isEnabled() && !logic_.search_state().in_flight; }));
  EXPECT_EQ(strip_->engine().serial(), serial);
  EXPECT_EQ(shown_rows(ws_), 1) << "the empty next page added nothing";
}

TEST_F(PlayerInTheWindow, SpaceWithNothingPlayingPlaysFromTheListShownNotTheSongBefore) {
  search("no-such-song-anywhere");
  list()->setFocus();
  QTest::keyClick(list(), Qt::Key_Space);
  ASSERT_TRUE(wait_for([&] { return playing_url() == row_url(0); })) << "nothing selected: the first row";
  EXPECT_EQ(ws_.result_list().selected_row(), 0);

  // The list's one song plays to its end, then a new search fills the list.
  const std::string only = gbk_to_utf8(shown_cell(ws_, 5, 1));
  search(only.c_str());
  ASSERT_EQ(shown_rows(ws_), 1);
  double_click_row(0);
  skip_to_near_the_end();
  ASSERT_TRUE(wait_for([&] { return strip_->engine().state() == MediaEngine::State::Stopped; }));
  // The end of the last row asks for a further page. That request has to be over before the next
  // search, so that the two do not overlap.
  ASSERT_TRUE(wait_for([&] { return !logic_.search_state().in_flight; }));
  search("no-such-song-anywhere");
  // The engine still holds the finished song from the one-row list, so only the address of row 2
  // shows that Space started from the new list instead of replaying.
  ws_.result_list().select_row(2);
  list()->setFocus();
  QTest::keyClick(list(), Qt::Key_Space);
  EXPECT_TRUE(wait_for([&] { return playing_url() == row_url(2); })) << "the selected row of the new list";
}

TEST_F(PlayerInTheWindow, PlayWithNothingPlayingStartsTheSelectedRow) {
  auto* play = strip_child<QToolButton>("play_button");
  EXPECT_FALSE(play->isEnabled()) << "nothing listed: nothing to start";
  search("no-such-song-anywhere");
  ASSERT_TRUE(wait_for([&] { return play->isEnabled(); }, 3000)) << "a list to start from";
  ws_.result_list().select_row(2);
  QTest::mouseClick(play, Qt::LeftButton);
  EXPECT_TRUE(wait_for([&] { return playing_url() == row_url(2); }));
  EXPECT_NE(to_text(QGuiApplication::clipboard()->text()), row_url(2)) << "only a double-click or Enter copies";
}

TEST_F(PlayerInTheWindow, FocusFromTheKeyboardLandsOnARow) {
  search("no-such-song-anywhere");
  ASSERT_GT(shown_rows(ws_), 4);
  struct Case {
    const char* what;
    int selected;  // -1: none
    QWidget* from;
    Qt::KeyboardModifiers modifiers;
    int lands;
  };
  const Case cases[] = {
      {"Tab from the last tab, nothing selected: the first row", -1, widget(mw::all_services_tab), {}, 0},
      {"Tab with a row selected: that row", 3, widget(mw::all_services_tab), {}, 3},
      {"Shift+Tab back from load-more: the selected row", 2, widget(mw::load_more_button), Qt::ShiftModifier, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    list()->clearSelection();
    // clearSelection() leaves the current index where it was, so it is reset separately; otherwise
    // the row reached in the previous case could decide where focus lands in this one.
    list()->setCurrentIndex(QModelIndex());
    if (c.selected >= 0) ws_.result_list().select_row(c.selected);
    c.from->setFocus();
    QTest::keyClick(c.from, Qt::Key_Tab, c.modifiers);
    ASSERT_TRUE(list()->hasFocus());
    EXPECT_EQ(ws_.result_list().selected_row(), c.lands);
    EXPECT_EQ(list()->currentIndex().row(), c.lands);
    QTest::keyClick(list(), Qt::Key_Down);
    EXPECT_EQ(ws_.result_list().selected_row(), c.lands + 1) << "Down goes on from the row landed on";
  }
  // The last case lands on row 2 and its Down moves to row 3, which is the row Enter has to play.
  QTest::keyClick(list(), Qt::Key_Return);
  EXPECT_TRUE(wait_for([&] { return playing_url() == row_url(3); })) << "Enter plays the row the keys reached";
}

TEST_F(PlayerInTheWindow, LyricsFollowTheSongInTheLineAndThePanel) {
  search("no-such-song-anywhere");
  auto* lyrics_button = strip_child("lyrics_button");
  EXPECT_FALSE(lyrics_button->isEnabled()) << "nothing to show before a song";
  double_click_row(0);
  EXPECT_TRUE(lyrics_button->isEnabled());
  QTest::mouseClick(lyrics_button, Qt::LeftButton);
  LyricsPanel* panel = strip_->lyrics_panel();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  ASSERT_TRUE(wait_for([&] { return panel->line_count() >= 3; })) << "the lyrics, once read";
  QLabel* line = strip_->lyric_line();
  ASSERT_NE(line, nullptr);

  const QString title = to_qstring(shown_cell(ws_, 0, 1));
  // The first lyric line of a sample song is its title, so this text appears while the panel's
  // current line is still 0.
  ASSERT_TRUE(wait_for([&] { return line->text() == title; }));
  EXPECT_EQ(panel->current(), 0);
  ASSERT_TRUE(wait_for([&] { return panel->current() >= 2; })) << "the highlight moves with the song";
  EXPECT_EQ(line->text(), panel->line_text(panel->current()));

  // A row without lyrics shows nothing extra.
  ws_.player_strip().play(Song{"t", "s", row_url(1), Text(), ""}, 999);
  // The song just played has no lyrics, and the strip must show that at once, hence no waiting
  // here. The panel was open until now, so its closing is tested too.
  EXPECT_FALSE(lyrics_button->isEnabled());
  EXPECT_FALSE(panel->isVisible());
  EXPECT_TRUE(line->text().isEmpty());
}

TEST_F(PlayerInTheWindow, TheStatusLineCoversNoControlOfTheStrip) {
  const QRect status = widget(mw::status_line)->geometry();
  QWidgetList controls;
  for (QWidget* child : strip_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!child->isWindow() && !child->isHidden()) controls << child;
  // Guards the loop below, which would pass without checking anything if no visible children were
  // found.
  ASSERT_GE(controls.size(), 9);
  for (QWidget* control : controls) {
    // A child's own position is relative to the strip, so it is mapped to the window before it is
    // compared with the status line.
    const QRect in_window(control->mapTo(window_, QPoint(0, 0)), control->size());
    EXPECT_FALSE(in_window.intersects(status)) << control->objectName().toStdString();
  }
}

// Each key against the real window: where the focus is, the key, what follows.
TEST_F(PlayerInTheWindow, KeysTable) {
  search("no-such-song-anywhere");
  ws_.result_list().select_row(2);
  list()->setFocus();

  QTest::keyClick(list(), Qt::Key_Return);  // Enter plays the row as a double-click does
  EXPECT_EQ(playing_url(), row_url(2));
  EXPECT_EQ(to_text(QGuiApplication::clipboard()->text()), row_url(2));
  // Past 1000 ms the first case's condition, a position below 500, cannot be true already, so the
  // Left key must have caused it.
  ASSERT_TRUE(
      wait_for([&] { return sounding() && strip_->engine().can_seek() && strip_->engine().position_ms() > 1000; }));

  struct KeyCase {
    const char* what;
    QWidget* focus;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::function<bool()> then;
  };
  auto* box = qobject_cast<QLineEdit*>(widget(mw::search_box));
  auto* seek = strip_child<QSlider>("seek_slider");
  // The order of the cases matters, as each starts from the state the last one left: the song is
  // playing, Space pauses it, Space on a button resumes it, and the search box case then needs it
  // still playing.
  const KeyCase cases[] = {
      {"Left on the seek slider goes back to the start",
       seek,
       Qt::Key_Left,
       {},
       [&] { return strip_->engine().position_ms() < 500; }},
      {"Space in the list pauses",
       list(),
       Qt::Key_Space,
       {},
       [&] { return strip_->engine().state() == MediaEngine::State::Paused; }},
      {"Space on a button plays again rather than pressing it",
       widget(mw::minimise_button),
       Qt::Key_Space,
       {},
       [&] { return strip_->engine().state() == MediaEngine::State::Playing && !window_->isMinimized(); }},
      {"Space in the search box is a space",
       box,
       Qt::Key_Space,
       {},
       [&] {
         // Both halves are needed: the character must reach the box, and the same key must not
         // also pause the song.
         return box->text().endsWith(QLatin1Char(' ')) && strip_->engine().state() == MediaEngine::State::Playing;
       }},
      {"Ctrl+F selects the search box's text", list(), Qt::Key_F, Qt::ControlModifier,
       [&] { return box->hasFocus() && box->selectedText() == box->text() && !box->text().isEmpty(); }},
      {"Enter on a tab selects it",
       widget(mw::kugou_tab),
       Qt::Key_Return,
       {},
       [&] { return logic_.search_state().type_key == "kugou"; }},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    c.focus->setFocus();
    ASSERT_TRUE(c.focus->hasFocus());
    QTest::keyClick(c.focus, c.key, c.modifiers);
    EXPECT_TRUE(wait_for(c.then, 3000));
  }
  EXPECT_EQ(seek->singleStep(), 5000) << "Left and Right step 5 s";

  // Escape closes the popup and the About window, never the main window.
  QTest::keyClick(window_, Qt::Key_Escape);
  EXPECT_TRUE(ws_.window_exists(WindowId::Main));
  ws_.load_window(WindowId::About);
  QWidget* about = ws_.window_widget(WindowId::About);
  // The About window must be active before the key is sent, and its closing is then polled because
  // it may finish only after the event loop has run.
  ASSERT_TRUE(QTest::qWaitForWindowActive(about));
  QTest::keyClick(about, Qt::Key_Escape);
  EXPECT_TRUE(wait_for([&] { return !ws_.window_exists(WindowId::About); }, 3000));
}

TEST_F(PlayerInTheWindow, TabReachesEveryControlInReadingOrder) {
  search("no-such-song-anywhere");
  double_click_row(1);  // so that previous, next, lyrics and seeking are enabled
  // Tab skips disabled widgets, so the seek slider joins the chain only once the song can be
  // sought.
  ASSERT_TRUE(wait_for([&] { return strip_->engine().can_seek(); }));
  // Object names in the order Tab should visit them. The first name is repeated at the end, so the
  // 23 Tab presses over these 24 entries also prove that focus wraps round to the search box.
  const QStringList expected = {"编辑框1",     "超级按钮1",     "网易",        "QQ",
                                "酷狗",        "酷我",          "虾米",        "百度",
                                "全部",        "超级列表框1",   "超级按钮2",   "previous_button",
                                "play_button", "next_button",   "mode_button", "lyrics_button",
                                "seek_slider", "volume_button", "超级按钮3",   "超级按钮4",
                                "菜单",        "最小化",        "关闭",        "编辑框1"};
  widget(mw::search_box)->setFocus();
  QStringList seen{QApplication::focusWidget()->objectName()};
  for (int i = 1; i < expected.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    seen << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("(none)"));
  }
  // Joined into one string so that a failure prints the whole order, not just the first name that
  // differs.
  EXPECT_EQ(seen.join(QLatin1Char(' ')).toStdString(), expected.join(QLatin1Char(' ')).toStdString());
}

}  // namespace
}  // namespace lirova::ui::qt
