// The desktop lyrics over the real window's strip, headless, against the
// sample aggregator, whose first song has timed lyrics.
#include "ui/qt/desktop_lyrics.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <memory>

#include "shown_list.h"
#include "support/local_aggregator.h"
#include "support/real_main_window.h"
#include "ui/controls.h"
#include "ui/qt/player_strip.h"
#include "ui/qt/qt_text.h"
#include "ui/qt/qt_window_system.h"
#include "ui/qt/tray_icon.h"

namespace lirova::ui::qt {
namespace {

namespace mw = main_window;

// Each test has its own aggregator, main window and lyrics window. The lyrics read from the
// window's player strip, so play is started through the application and the two are compared.
class DesktopLyricsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app_.wait_until_active());
    strip_ = ws_.player_strip_widget();
    ASSERT_NE(strip_, nullptr);
    // Built over the strip that the main window provides, which has to exist first and stay alive
    // as long as the lyrics do.
    lyrics_ = std::make_unique<DesktopLyrics>(*strip_);
    connect_counter();
  }
  // Counts the changes of the object that lyrics_ holds at this moment. A replacement made later
  // has to be connected again to be counted.
  void connect_counter() {
    QObject::connect(lyrics_.get(), &DesktopLyrics::state_changed, [this] { ++changes_; });
  }
  // Returns as soon as the condition holds. Qt goes on handling events meanwhile, which loading
  // and playing a song need; 20 seconds is only the limit.
  bool wait_for(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 20000); }
  void play_first_row() {
    // A failed ASSERT here leaves only this helper. The test itself goes on and fails at its next
    // wait for lyrics.
    ASSERT_TRUE(app_.search("no-such-song-anywhere"));
    app_.logic().player().play_row(0);
  }

  // The window takes its settings from the aggregator, so the aggregator comes first. The lyrics
  // are declared after both and are therefore destroyed before the strip they use.
  lirova::testing::LocalAggregator aggregator_;
  lirova::testing::RealMainWindow app_{aggregator_.settings()};
  QtWindowSystem& ws_ = app_.ws();
  PlayerStrip* strip_ = nullptr;
  std::unique_ptr<DesktopLyrics> lyrics_;
  int changes_ = 0;
};

TEST_F(DesktopLyricsTest, TheLinesFollowATimedSong) {
  lyrics_->set_shown(true);
  EXPECT_TRUE(lyrics_->isVisible());
  EXPECT_TRUE(lyrics_->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(lyrics_->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(lyrics_->testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_EQ(lyrics_->first_line(), QStringLiteral("Lirova")) << "nothing plays yet";

  play_first_row();
  ASSERT_TRUE(wait_for([&] { return strip_->lyrics().lines.size() >= 3 && !strip_->current_lyric().isEmpty(); }));
  EXPECT_EQ(lyrics_->first_line(), strip_->current_lyric());
  EXPECT_EQ(lyrics_->second_line(), strip_->next_lyric());
  // Kept as a copy to compare with, since the line on the strip changes as the song goes on.
  const QString first = lyrics_->first_line();
  ASSERT_TRUE(wait_for([&] { return strip_->current_lyric() != first; })) << "the song moves on";
  EXPECT_EQ(lyrics_->first_line(), strip_->current_lyric());
  EXPECT_EQ(lyrics_->second_line(), strip_->next_lyric());

  DesktopLyricsState one_line = lyrics_->state();
  // Starts from the current state and changes one field, so apply() leaves the window shown and
  // the song's line in place.
  one_line.two_lines = false;
  lyrics_->apply(one_line);
  EXPECT_EQ(lyrics_->first_line(), strip_->current_lyric());
  EXPECT_TRUE(lyrics_->second_line().isEmpty());
}

TEST_F(DesktopLyricsTest, DraggingMovesItAndLockingLetsInputThrough) {
  lyrics_->set_shown(true);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(lyrics_.get()));
  const QPoint before = lyrics_->pos();
  const QPoint grip(40, lyrics_->height() / 2);
  QTest::mousePress(lyrics_.get(), Qt::LeftButton, {}, grip);
  // Built by hand to hold a global position and the pressed left button. The target is computed
  // while the window is still at its old place; a shift of (30, -20) must move the window by
  // exactly that.
  QMouseEvent move(QEvent::MouseMove, QPointF(grip), lyrics_->mapToGlobal(QPointF(grip + QPoint(30, -20))),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(lyrics_.get(), &move);
  QTest::mouseRelease(lyrics_.get(), Qt::LeftButton, {}, grip + QPoint(30, -20));
  EXPECT_EQ(lyrics_->pos(), before + QPoint(30, -20));
  EXPECT_TRUE(lyrics_->state().placed);
  // A lower bound, since a drag may report more than one change.
  EXPECT_GE(changes_, 2) << "shown, then moved";

  lyrics_->set_locked(true);
  EXPECT_TRUE(lyrics_->windowFlags().testFlag(Qt::WindowTransparentForInput));
  // Changing window flags makes Qt hide a window, so it has to be shown again after a lock or
  // unlock for this to hold.
  EXPECT_TRUE(lyrics_->isVisible()) << "a lock does not hide it";
  const QPoint locked_at = lyrics_->pos();
  QTest::mousePress(lyrics_.get(), Qt::LeftButton, {}, grip);
  QCoreApplication::sendEvent(lyrics_.get(), &move);
  QTest::mouseRelease(lyrics_.get(), Qt::LeftButton, {}, grip);
  EXPECT_EQ(lyrics_->pos(), locked_at) << "locked, it does not move";

  lyrics_->set_locked(false);
  EXPECT_FALSE(lyrics_->windowFlags().testFlag(Qt::WindowTransparentForInput));
  EXPECT_TRUE(lyrics_->isVisible());
}

TEST_F(DesktopLyricsTest, StateComesBackAsItWasLeft) {
  // Every value is chosen by the test, so a field that apply() or state() left out would show as a
  // difference.
  DesktopLyricsState state;
  state.shown = true;
  state.locked = true;
  state.placed = true;
  state.left = 123;
  state.top = 456;
  state.width = 640;
  state.font_pixels = 40;
  state.two_lines = false;
  state.sung_rgb = 0x5AC8FA;
  state.next_rgb = 0x101010;
  lyrics_->apply(state);
  EXPECT_EQ(lyrics_->state(), state);
  EXPECT_TRUE(lyrics_->windowFlags().testFlag(Qt::WindowTransparentForInput));

  // A fresh window over the same strip, as at the next start.
  lyrics_ = std::make_unique<DesktopLyrics>(*strip_);
  lyrics_->apply(state);
  EXPECT_EQ(lyrics_->state(), state);
  EXPECT_EQ(lyrics_->pos(), QPoint(123, 456));
  // Two lines at 40 pixels would need at least 80, so staying below 96 is the sign that the height
  // follows two_lines.
  EXPECT_LT(lyrics_->height(), 2 * 40 + 16) << "one line tall";
}

TEST_F(DesktopLyricsTest, TheTrayTurnsThemOnAndUnlocksThem) {
  TrayIcon tray(*strip_, QIcon(), {});
  tray.add_desktop_lyrics(*lyrics_);
  // Actions are looked up by name and not by their text in the menu.
  QAction* shown = tray.action("desktop_lyrics");
  QAction* locked = tray.action("lock_desktop_lyrics");
  ASSERT_NE(shown, nullptr);
  ASSERT_NE(locked, nullptr);
  // Locking is offered only while the lyrics are shown; showing them below enables it.
  EXPECT_FALSE(locked->isEnabled());
  shown->trigger();
  EXPECT_TRUE(lyrics_->isVisible());
  EXPECT_TRUE(locked->isEnabled());
  // Set on the lyrics window and not in the menu, so the tick can only appear if the tray listens
  // to its changes.
  lyrics_->set_locked(true);
  EXPECT_TRUE(locked->isChecked()) << "the menu follows a lock set elsewhere";
  // The action is ticked by now, so triggering it takes the lock off.
  locked->trigger();
  EXPECT_FALSE(lyrics_->locked());
  shown->trigger();
  EXPECT_FALSE(lyrics_->isVisible());
}

// The README's picture: on a real X server (xvfb-run, QT_QPA_PLATFORM=xcb)
// with LIROVA_README_PICTURES_DIR set, the screen around the window, the
// desktop lyrics of a playing song and the tray's menu, as a user sees them.
TEST_F(DesktopLyricsTest, PictureWithTheTrayMenu) {
  const QString folder = qEnvironmentVariable("LIROVA_README_PICTURES_DIR");
  // Both conditions are needed: without a folder there is nowhere to write, and the grab of the
  // whole screen further down is meant for an X server.
  if (folder.isEmpty() || QGuiApplication::platformName() != QStringLiteral("xcb"))
    GTEST_SKIP() << "pictures are taken on an X server with LIROVA_README_PICTURES_DIR set";
  play_first_row();
  ASSERT_TRUE(wait_for([&] { return strip_->lyrics().lines.size() >= 3 && !strip_->current_lyric().isEmpty(); }));
  // Past the title lines, to a sung one.
  const QString title_line = strip_->current_lyric();
  ASSERT_TRUE(wait_for([&] { return strip_->current_lyric() != title_line; }));
  QWidget* window = app_.window();
  const QRect frame = window->frameGeometry();
  DesktopLyricsState state = lyrics_->state();
  state.placed = true;
  state.width = 560;
  // Lays the lyrics over the lower edge of the window: they begin 40 pixels in from its left and
  // 40 above its bottom.
  state.left = frame.left() + 40;
  state.top = frame.bottom() - 40;
  state.shown = true;
  lyrics_->apply(state);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(lyrics_.get()));

  TrayIcon tray(*strip_, QIcon(), {});
  tray.add_desktop_lyrics(*lyrics_);
  // popup() returns at once, where exec() would block the test until the menu closes. The menu
  // stands 12 pixels to the right of the window's frame.
  tray.menu().popup(frame.topRight() + QPoint(12, 0));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tray.menu()));
  QTest::qWait(300);  // every window has painted

  // The smallest rectangle that holds window, lyrics and menu, with 16 pixels of the screen around
  // it.
  const QRect around =
      frame.united(lyrics_->frameGeometry()).united(tray.menu().frameGeometry()).adjusted(-16, -16, 16, 16);
  // Window 0 stands for the whole screen, so the picture shows the three separate windows together
  // as they overlap.
  const QPixmap screen = window->screen()->grabWindow(0, around.x(), around.y(), around.width(), around.height());
  ASSERT_FALSE(screen.isNull());
  ASSERT_TRUE(screen.save(QDir(folder).filePath(QStringLiteral("desktop_lyrics_and_tray.png"))));
  // The menu is closed before the tray icon that owns it goes away at the end of the test.
  tray.menu().hide();
}

}  // namespace
}  // namespace lirova::ui::qt
