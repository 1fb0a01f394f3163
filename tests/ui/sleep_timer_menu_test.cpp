// The sleep timer in the window: offered from the popup menu and the strip,
// counting down on the clock's ticks with a clock the test moves.
#include "ui/sleep_timer_menu.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "support/fake_downloads.h"
#include "support/fake_window_system.h"
#include "support/no_feedback_store.h"
#include "ui/controls.h"
#include "ui/ui_logic.h"

namespace lirova::ui {
namespace {

namespace mw = main_window;
namespace mp = menu_popup;

// In milliseconds, like the steady clock and pass().
constexpr std::int64_t kMinute = 60'000;
// The menu's items, in order.
constexpr int k15 = 0, k60 = 2, kCustom = 3, kSongEnd = 4, kCancel = 5;

// Runs the sleep timer through UiLogic with menus, number prompts and the clock all answered by
// the fake window system. Answers are queued in ws.choices and ws.numbers before the event that
// asks for them; afterwards the tests read the strip's timer text and count the player's pauses.
// Time moves through pass(), so no test waits.
class SleepTimerMenuTest : public ::testing::Test {
 protected:
  SleepTimerMenuTest() {
    ws.set_sink(&logic);
    ws.set_steady_ms(now);
    ws.load_window(WindowId::Main);
    // Two songs, with the first one playing: the countdown has something to pause, and stopping at
    // the song's end has a next song to hold back.
    ws.add_row(logic.search_state(), {"1", "One", "A", "http://m.example/1.mp3"});
    ws.add_row(logic.search_state(), {"2", "Two", "B", "http://m.example/2.mp3"});
    ws.set_selection(mw::result_list, 0);
    ws.double_click(mw::result_list);
  }
  // However long the step, the clock ticks once. The time left must therefore come from the clock
  // and not from counting ticks.
  void pass(std::int64_t ms) {
    now += ms;
    ws.set_steady_ms(now);
    ws.tick(mw::clock_timer);
  }
  void from_popup(int choice) {
    ws.click(mw::menu_button);
    ws.choices = {choice};
    ws.click(mp::sleep_timer_button);
  }

  std::int64_t now = 7'000'000;
  FakeWindowSystem ws;
  Settings settings;
  testing::NoFeedbackStore store;
  testing::FakeDownloads downloads;
  UiLogic logic{ws, settings, store, downloads};
};

TEST_F(SleepTimerMenuTest, PopupSetsACountdownTheStripShowsUntilItPauses) {
  EXPECT_EQ(ws.player().sleep_timer, Text());
  from_popup(k15);
  EXPECT_FALSE(ws.window_exists(WindowId::MenuPopup));
  ASSERT_EQ(ws.menus().size(), 1U);
  // Cancel is the sixth item and is offered while a timer runs, so kCancel is a valid choice only
  // then.
  EXPECT_EQ(ws.menus()[0].size(), 5U) << "nothing to cancel yet";
  EXPECT_EQ(ws.player().sleep_timer, Text("15:00")) << "shown at once, not a tick later";

  pass(kMinute + 500);
  EXPECT_EQ(ws.player().sleep_timer, Text("14:00")) << "13:59.5 left, rounded up";
  pass(500);
  EXPECT_EQ(ws.player().sleep_timer, Text("13:59"));
  // 13:59 less 13:58 leaves one second, so there is no pause yet; the next second brings it.
  pass(13 * kMinute + 58'000);
  EXPECT_EQ(ws.player().pauses, 0);
  EXPECT_EQ(ws.player().sleep_timer, Text("0:01"));
  pass(1000);
  EXPECT_EQ(ws.player().pauses, 1);
  EXPECT_EQ(ws.player().sleep_timer, Text()) << "hidden once it has paused";
  // Toggling would start a song that was already paused, so the timer has to pause outright.
  EXPECT_EQ(ws.player().pause_toggles, 0);
}

TEST_F(SleepTimerMenuTest, StripTimerOffersCancelWhileOneRuns) {
  from_popup(k60);
  ws.choices = {kCancel};
  ws.fire({EventKind::PlayerSleepTimer, WindowId::Main, mw::player_strip.name});
  ASSERT_EQ(ws.menus().size(), 2U);
  EXPECT_EQ(ws.menus()[1].size(), 6U);
  EXPECT_EQ(ws.menus()[1][kCancel], gbk("取消定时"));
  EXPECT_EQ(ws.player().sleep_timer, Text());
  // A minute past the hour that was set, so a timer still running would have paused by now.
  pass(61 * kMinute);
  EXPECT_EQ(ws.player().pauses, 0);
}

TEST_F(SleepTimerMenuTest, CustomMinutesAreAskedAndACancelledQuestionChangesNothing) {
  // An empty number stands for a question that was cancelled.
  ws.numbers = {std::nullopt};
  from_popup(kCustom);
  EXPECT_EQ(ws.player().sleep_timer, Text());

  ws.numbers = {90};
  from_popup(kCustom);
  EXPECT_EQ(ws.player().sleep_timer, Text("1:30:00"));

  ws.choices = {-1};  // dismissed: the timer runs on
  ws.fire({EventKind::PlayerSleepTimer, WindowId::Main, mw::player_strip.name});
  EXPECT_EQ(ws.player().sleep_timer, Text("1:30:00"));
}

TEST_F(SleepTimerMenuTest, SongEndStopsPlayThereAndTheStripForgetsIt) {
  // This choice has no time to count down, so the strip shows words instead.
  from_popup(kSongEnd);
  EXPECT_EQ(ws.player().sleep_timer, gbk("本曲后"));
  ws.player_event(EventKind::PlayerStarted);
  ws.player_event(EventKind::PlayerEnded);
  // The first song is the one track. A second would mean the end of the song had moved play on to
  // the next row.
  EXPECT_EQ(ws.player().tracks.size(), 1U) << "the second song did not start";
  pass(1000);
  EXPECT_EQ(ws.player().sleep_timer, Text());
}

}  // namespace
}  // namespace lirova::ui
