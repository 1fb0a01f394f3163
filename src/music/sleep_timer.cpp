/*
 * Holds at most one pending pause. A countdown lives here, in counting_ and due_ms_; the wish to
 * pause at the song's end lives in the player, and setting either one clears the other. The
 * countdown fires only inside tick, so its owner has to keep calling that, with times from the
 * clock pause_after was given.
 */
#include "music/sleep_timer.h"

#include <cstdio>

namespace lirova {

bool SleepTimer::pause_after(int minutes, std::int64_t now_ms) {
  if (minutes < 1 || minutes > kMaxSleepMinutes) return false;
  player_.set_pause_at_song_end(false);
  counting_ = true;
  // 30 minutes set at 5'000 ms fall due at 1'805'000.
  due_ms_ = now_ms + std::int64_t{minutes} * 60'000;
  return true;
}

void SleepTimer::pause_at_song_end() {
  counting_ = false;
  player_.set_pause_at_song_end(true);
}

void SleepTimer::cancel() {
  counting_ = false;
  player_.set_pause_at_song_end(false);
}

// The song's end is the controller's to see, and it forgets the wish once it
// has paused there: it is asked, not mirrored.
SleepTimer::Mode SleepTimer::mode() const {
  if (counting_) return Mode::Countdown;
  return player_.pauses_at_song_end() ? Mode::SongEnd : Mode::Off;
}

std::int64_t SleepTimer::left_ms(std::int64_t now_ms) const {
  if (!counting_) return 0;
  return due_ms_ > now_ms ? due_ms_ - now_ms : 0;
}

bool SleepTimer::tick(std::int64_t now_ms) {
  if (!counting_ || now_ms < due_ms_) return false;
  // Cleared first, so that a countdown pauses once and later ticks return false.
  counting_ = false;
  player_.pause();
  return true;
}

Text sleep_timer_text(const SleepTimer& timer, std::int64_t now_ms) {
  switch (timer.mode()) {
    case SleepTimer::Mode::Off: return Text();
    case SleepTimer::Mode::SongEnd: return gbk("本曲后");
    case SleepTimer::Mode::Countdown: break;
  }
  // Rounded up, so 0:00 never shows while time is left: 1'799'001 ms gives 1800 seconds, shown as
  // 30:00.
  const std::int64_t seconds = (timer.left_ms(now_ms) + 999) / 1000;
  const auto hours = static_cast<long long>(seconds / 3600);
  const auto minutes = static_cast<long long>(seconds / 60 % 60);
  const auto rest = static_cast<long long>(seconds % 60);
  char text[32];
  if (hours > 0)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", hours, minutes, rest);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", minutes, rest);
  return Text(text);
}

}  // namespace lirova
