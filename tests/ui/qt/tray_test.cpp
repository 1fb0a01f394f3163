// The tray menu and close to tray in the real window, headless, against the
// sample aggregator's songs; and the sleep timer's place on the strip.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include "support/local_aggregator.h"
#include "support/real_main_window.h"
#include "ui/controls.h"
#include "ui/qt/player_strip.h"
#include "ui/qt/qt_text.h"
#include "ui/qt/qt_window_system.h"
#include "ui/qt/tray_icon.h"
#include "ui/ui_logic.h"

namespace lirova::ui::qt {
namespace {

namespace mw = main_window;

// Drives a real TrayIcon over the player strip of a real main window, and reads the results back
// from the media engine, the window and the menu's own actions. Tests trigger actions by name,
// then wait, since playing and closing finish on the event loop. Member order matters: aggregator_
// must exist before app_, which is built from its settings, and ws_ and logic_ are references into
// app_.
class TrayInTheWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app_.wait_until_active());
    strip_ = ws_.player_strip_widget();
    ASSERT_NE(strip_, nullptr);
    // The tray reaches the window through these two calls. Quit destroys the main window outright
    // instead of closing it, so it ends the program's window even with close to tray on.
    TrayIcon::WindowActions actions;
    actions.show_window = [this] { ws_.set_window_visible(WindowId::Main, true); };
    actions.quit = [this] { ws_.destroy_window(WindowId::Main); };
    QPixmap face(16, 16);
    face.fill(Qt::blue);
    tray_ = std::make_unique<TrayIcon>(*strip_, QIcon(face), std::move(actions));
    // The tests read rows 0 and 1, so the list has to be filled before any of them runs.
    ASSERT_TRUE(app_.search("no-such-song-anywhere"));
  }
  // The tray is built on the strip, so it goes while app_ still stands. If SetUp stopped early
  // tray_ is null and reset() does nothing.
  void TearDown() override { tray_.reset(); }

  void trigger(const char* name) {
    QAction* action = tray_->action(name);
    ASSERT_NE(action, nullptr) << name;
    action->trigger();
  }
  Text playing() const { return logic_.player().song() == nullptr ? Text() : logic_.player().song()->url; }
  Text row_url(std::size_t row) const { return logic_.search_state().results.at(row)->url; }
  bool sounding() const { return strip_->engine().state() == MediaEngine::State::Playing; }
  // Runs the event loop until the condition holds, for at most 20 seconds; false means it never
  // did.
  bool wait_for(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 20000); }

  lirova::testing::LocalAggregator aggregator_;
  lirova::testing::RealMainWindow app_{aggregator_.settings()};
  QtWindowSystem& ws_ = app_.ws();
  UiLogic& logic_ = app_.logic();
  PlayerStrip* strip_ = nullptr;
  std::unique_ptr<TrayIcon> tray_;
};

TEST_F(TrayInTheWindow, MenuActionsGoThroughThePlayerController) {
  EXPECT_EQ(tray_->tool_tip(), QStringLiteral("Lirova"));
  trigger("play_pause");  // nothing plays: the first row starts
  // The song's address alone could match before the engine sounds, and the pause text below
  // belongs to a sounding engine.
  ASSERT_TRUE(wait_for([&] { return playing() == row_url(0) && sounding(); }));
  const Song& first = *logic_.search_state().results.at(0);
  EXPECT_EQ(tray_->tool_tip(),
            QStringLiteral("Lirova\n") + to_qstring(first.title) + QStringLiteral(" - ") + to_qstring(first.singer));
  EXPECT_EQ(tray_->action("play_pause")->text(), QStringLiteral("暂停"));
  // Row 0 has nothing before it. After "next" the action must become enabled, which is waited for
  // before it is triggered.
  EXPECT_FALSE(tray_->action("previous")->isEnabled());

  trigger("next");
  ASSERT_TRUE(wait_for([&] { return playing() == row_url(1); }));
  ASSERT_TRUE(wait_for([&] { return tray_->action("previous")->isEnabled(); }));
  trigger("previous");
  ASSERT_TRUE(wait_for([&] { return playing() == row_url(0) && sounding(); }));

  trigger("play_pause");
  ASSERT_TRUE(wait_for([&] { return strip_->engine().state() == MediaEngine::State::Paused; }));
  EXPECT_EQ(tray_->action("play_pause")->text(), QStringLiteral("播放"));
}

TEST_F(TrayInTheWindow, CloseToTrayKeepsPlayingAndQuitEndsIt) {
  logic_.set_close_to_tray(true);
  trigger("play_pause");
  ASSERT_TRUE(wait_for([&] { return sounding(); }));

  // The window's own close button is one way to close; window()->close() further down is the
  // other. Both must hide the window and keep it in existence.
  qobject_cast<QAbstractButton*>(app_.widget(mw::close_button))->click();
  ASSERT_TRUE(wait_for([&] { return !app_.window()->isVisible(); }));
  EXPECT_TRUE(ws_.window_exists(WindowId::Main));
  // A close request from the desktop hides it all the same.
  trigger("show_window");
  ASSERT_TRUE(app_.window()->isVisible());
  app_.window()->close();
  ASSERT_TRUE(wait_for([&] { return !app_.window()->isVisible(); }));
  // The checks that follow expect nothing to have happened, so a late stop or destroy gets time to
  // show itself first.
  QTest::qWait(300);
  EXPECT_TRUE(sounding()) << "the music goes on";
  EXPECT_EQ(app_.main_destroyed(), 0);

  trigger("quit");
  ASSERT_TRUE(wait_for([&] { return !ws_.window_exists(WindowId::Main); }));
  EXPECT_EQ(app_.main_destroyed(), 1);
}

TEST_F(TrayInTheWindow, WithoutCloseToTrayClosingQuits) {
  // Nothing here turns close to tray on, so this relies on it being off by default.
  app_.window()->close();
  ASSERT_TRUE(wait_for([&] { return !ws_.window_exists(WindowId::Main); }));
}

TEST(TrayToolTip, SongTextCannotBeReadAsMarkup) {
  // The break after "Lirova" is the one newline allowed, so the one inside the singer's name must
  // be gone for the count to be 1.
  const QString tip = tray_tool_tip(QStringLiteral("<img src=\"/etc/passwd\">晴天"), QStringLiteral("周杰伦\n<b>"));
  EXPECT_FALSE(tip.contains(QLatin1Char('<')));
  EXPECT_FALSE(Qt::mightBeRichText(tip));
  EXPECT_EQ(tip.count(QLatin1Char('\n')), 1) << "one line for the song";
  EXPECT_EQ(tray_tool_tip(QString(), QString()), QStringLiteral("Lirova"));
}

// While a timer runs the strip shows it at the right of the status line,
// which gives way; with none, everything is where it was.
TEST_F(TrayInTheWindow, SleepTimerShowsOnTheStripOnlyWhileItRuns) {
  auto* timer_button = strip_->findChild<QToolButton*>(QStringLiteral("sleep_timer_button"));
  ASSERT_NE(timer_button, nullptr);
  QWidget* status = app_.widget(mw::status_line);
  const QRect status_before = status->geometry();
  EXPECT_FALSE(timer_button->isVisible());

  // Set before the trigger, as it answers the menu while that is open. Triggering an action from
  // code does not close its menu, hence the close().
  ws_.set_menu_answerer([](QMenu& menu) {  // 15 minutes
    menu.actions().at(0)->trigger();
    menu.close();
  });
  trigger("sleep_timer");
  ASSERT_TRUE(wait_for([&] { return timer_button->isVisible(); }));
  EXPECT_EQ(timer_button->text(), QStringLiteral("定时 15:00"));
  // geometry() is relative to the strip, so adding the strip's position gives the coordinates the
  // status line is measured in.
  const QRect button = timer_button->geometry().translated(strip_->pos());
  EXPECT_LE(status->geometry().right(), button.left()) << "the status line keeps clear of the timer";
  EXPECT_LE(
      button.right(),
      strip_->findChild<QToolButton*>(QStringLiteral("volume_button"))->geometry().translated(strip_->pos()).left());

  ws_.set_menu_answerer([](QMenu& menu) {  // cancel
    // Cancel is the last item while a timer runs.
    menu.actions().last()->trigger();
    menu.close();
  });
  timer_button->click();
  ASSERT_TRUE(wait_for([&] { return !timer_button->isVisible(); }));
  EXPECT_EQ(status->geometry(), status_before);
}

}  // namespace
}  // namespace lirova::ui::qt
