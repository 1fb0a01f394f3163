// Pausing at bedtime ("定时暂停"): after a number of minutes, or once the song
// playing has ended. Time comes in from outside as a steady clock's
// milliseconds, so that nothing here reads the wall clock and tests need not
// wait for it. The pause goes through the player controller like any other.
#pragma once

#include <cstdint>

#include "music/player_controller.h"
#include "text/text.h"

namespace lirova {

// The longest timer a user can set: a day.
inline constexpr int kMaxSleepMinutes = 24 * 60;

class SleepTimer {
 public:
  explicit SleepTimer(PlayerController& player) : player_(player) {}
  SleepTimer(const SleepTimer&) = delete;
  SleepTimer& operator=(const SleepTimer&) = delete;

  enum class Mode { Off, Countdown, SongEnd };

  // Pauses once minutes have passed from now_ms; replaces any timer set
  // before. False, and nothing changes, for minutes outside 1..kMaxSleepMinutes.
  bool pause_after(int minutes, std::int64_t now_ms);
  // Pauses when the song playing ends (the next one does not start);
  // replaces any countdown.
  void pause_at_song_end();
  void cancel();

  Mode mode() const;
  // Milliseconds until the countdown pauses; 0 unless counting down.
  std::int64_t left_ms(std::int64_t now_ms) const;
  // The clock's tick: pauses when the countdown has run out, and says so.
  bool tick(std::int64_t now_ms);

 private:
  PlayerController& player_;
  bool counting_ = false;
  std::int64_t due_ms_ = 0;
};

// What the strip shows while a timer runs: the time left ("29:59",
// "1:00:00", rounded up to the second) or "本曲后" for the song's end; empty
// when no timer runs.
Text sleep_timer_text(const SleepTimer& timer, std::int64_t now_ms);

}  // namespace lirova
