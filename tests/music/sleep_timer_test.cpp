/*
 * Exercises the sleep timer against a real player controller, with a view that only records what
 * it is told. The tests hand in the time as milliseconds, so hours pass without waiting. A
 * countdown acts when tick is called, while the song-end kind acts when the player hears that a
 * song has ended. Results are read from the recorded plays and pauses and from the timer's mode.
 */
#include "music/sleep_timer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "song_fixtures.h"

namespace lirova {
namespace {

constexpr std::int64_t kMinute = 60'000;

// Pauses and toggles are counted apart, so a timer that toggled instead of pausing would be
// noticed. Each play adds its address, which makes the size of played the number of songs started.
struct CountingView : PlayerView {
  void play(const Song& song, int) override { played.push_back(song.url); }
  void cue(const Song&, int, std::int64_t) override {}
  void toggle_pause() override { ++toggles; }
  void pause() override { ++pauses; }
  void show_neighbours(bool, bool) override {}
  void show_status(const Text&) override {}
  void withdraw_status(const Text&) override {}
  void show_playing_row(std::ptrdiff_t) override {}
  void prepare_next(const Song*) override {}

  std::vector<Text> played;
  int toggles = 0;
  int pauses = 0;
};

struct NoPages : MorePages {
  bool can_load_more() const override { return false; }
  void load_more(std::function<void()>) override {}
};

// The player is built from the list, view and pages, and the timer from the player, so the members
// must stay declared in this order. The constructor body runs after all of them exist, so the
// three songs reach a list the player already has.
class SleepTimerTest : public ::testing::Test {
 protected:
  SleepTimerTest() { testing::append_songs(list, 1, 3); }

  // Stands in for the audio side: reports the current song as started, then ended, under the
  // player's serial at that moment. Without a song-end wish the player then starts the next row.
  void end_song() {
    player.started(player.serial());
    player.ended(player.serial());
  }

  SongList list;
  CountingView view;
  NoPages pages;
  PlayerController player{list, view, pages};
  SleepTimer timer{player};
};

TEST_F(SleepTimerTest, CountdownPausesOnceWhenItsTimeHasCome) {
  const std::int64_t start = 5'000'000;  // a steady clock starts anywhere
  for (const int minutes : {15, 30, 60, 7}) {
    SCOPED_TRACE(minutes);
    // One timer and player serve all four rounds, so the pauses start again from zero; toggles are
    // left to add up and must stay zero throughout.
    view.pauses = 0;
    player.play_row(0);
    ASSERT_TRUE(timer.pause_after(minutes, start));
    EXPECT_EQ(timer.mode(), SleepTimer::Mode::Countdown);
    EXPECT_EQ(timer.left_ms(start + 1000), minutes * kMinute - 1000);
    // The boundary is exact: for 15 minutes, or 900,000 ms, the tick at 5,899,999 does nothing and
    // the one at 5,900,000 pauses.
    EXPECT_FALSE(timer.tick(start + minutes * kMinute - 1));
    EXPECT_EQ(view.pauses, 0);
    EXPECT_TRUE(timer.tick(start + minutes * kMinute));
    EXPECT_EQ(view.pauses, 1);
    EXPECT_EQ(timer.mode(), SleepTimer::Mode::Off);
    // Later ticks (a late clock, a resumed song) pause nothing more.
    EXPECT_FALSE(timer.tick(start + minutes * kMinute + 10 * kMinute));
    EXPECT_EQ(view.pauses, 1);
    EXPECT_EQ(view.toggles, 0) << "a pause never toggles a paused song back on";
  }
}

TEST_F(SleepTimerTest, ALateTickStillPausesAndNothingPlayingMeansNothingToPause) {
  // No row has been played yet, so tick reports that the countdown ran out although the view gets
  // no pause.
  ASSERT_TRUE(timer.pause_after(15, 0));
  EXPECT_TRUE(timer.tick(3 * 60 * kMinute)) << "a machine that slept past the time";
  EXPECT_EQ(view.pauses, 0) << "no song was ever loaded";

  player.play_row(1);
  ASSERT_TRUE(timer.pause_after(15, 0));
  EXPECT_TRUE(timer.tick(20 * kMinute));
  EXPECT_EQ(view.pauses, 1);
}

TEST_F(SleepTimerTest, MinutesOutsideTheRangeAreRefusedAndLeaveTheTimerAsItWas) {
  ASSERT_TRUE(timer.pause_after(30, 0));
  // The limit itself is accepted below, so the range includes it. A refused call must keep the
  // running countdown, both its length and its start at 0.
  for (const int minutes : {0, -5, kMaxSleepMinutes + 1}) {
    EXPECT_FALSE(timer.pause_after(minutes, 1000)) << minutes;
    EXPECT_EQ(timer.left_ms(0), 30 * kMinute);
  }
  EXPECT_TRUE(timer.pause_after(kMaxSleepMinutes, 0));
}

TEST_F(SleepTimerTest, CancelStopsEitherKind) {
  player.play_row(0);
  timer.pause_after(15, 0);
  timer.cancel();
  EXPECT_EQ(timer.mode(), SleepTimer::Mode::Off);
  EXPECT_FALSE(timer.tick(16 * kMinute));

  timer.pause_at_song_end();
  timer.cancel();
  end_song();
  ASSERT_EQ(view.played.size(), 2U) << "play went on to the next song";
  EXPECT_EQ(view.pauses, 0);
}

TEST_F(SleepTimerTest, SongEndStopsPlayThereAndThePlayButtonGoesOnWithTheNext) {
  player.play_row(0);
  timer.pause_at_song_end();
  EXPECT_EQ(timer.mode(), SleepTimer::Mode::SongEnd);
  end_song();
  EXPECT_EQ(view.played.size(), 1U) << "the next song did not start";
  EXPECT_EQ(timer.mode(), SleepTimer::Mode::Off);
  EXPECT_FALSE(player.has_song());

  // The ended song is unloaded but its place in the list is kept, so the button starts row 1
  // instead of repeating row 0.
  player.play_or_pause(-1);
  ASSERT_EQ(view.played.size(), 2U);
  EXPECT_EQ(view.played.back(), list.at(1)->url);
  end_song();
  EXPECT_EQ(view.played.size(), 3U) << "the wish was for one song's end only";
}

TEST_F(SleepTimerTest, OneKindReplacesTheOther) {
  player.play_row(0);
  timer.pause_at_song_end();
  timer.pause_after(15, 0);
  EXPECT_EQ(timer.mode(), SleepTimer::Mode::Countdown);
  end_song();
  EXPECT_EQ(view.played.size(), 2U) << "the song's end no longer stops play";

  timer.pause_at_song_end();
  EXPECT_EQ(timer.mode(), SleepTimer::Mode::SongEnd);
  // An hour is well past the 15 minutes set earlier, so this shows that the countdown was dropped.
  EXPECT_FALSE(timer.tick(60 * kMinute));
}

TEST_F(SleepTimerTest, TextShowsTheTimeLeftRoundedUp) {
  EXPECT_EQ(sleep_timer_text(timer, 0), Text());
  struct Case {
    int minutes;
    std::int64_t elapsed_ms;
    const char* shown;
  };
  // Part seconds round up: 1 ms into 15 minutes leaves 899,999 ms, still "15:00", and the last
  // millisecond of a minute shows "0:01". 90 minutes less 61 seconds is 5,339 seconds, or
  // "1:28:59".
  for (const Case& c : {Case{15, 0, "15:00"}, Case{15, 1, "15:00"}, Case{15, 1000, "14:59"}, Case{1, 59'999, "0:01"},
                        Case{60, 0, "1:00:00"}, Case{90, 61'000, "1:28:59"}, Case{kMaxSleepMinutes, 0, "24:00:00"}}) {
    timer.pause_after(c.minutes, 100);
    EXPECT_EQ(sleep_timer_text(timer, 100 + c.elapsed_ms), Text(c.shown)) << c.minutes << " " << c.elapsed_ms;
  }
  timer.pause_at_song_end();
  EXPECT_EQ(sleep_timer_text(timer, 0), gbk("本曲后"));
}

}  // namespace
}  // namespace lirova
