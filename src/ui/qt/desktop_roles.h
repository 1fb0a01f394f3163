// The desktop's clipboard, browser and clock for the window logic, and the
// main window's player strip as the logic drives it.
#pragma once

#include <functional>

#include "ui/browser.h"
#include "ui/clipboard.h"
#include "ui/clock.h"
#include "ui/player_strip_view.h"

namespace lirova::ui::qt {

class PlayerStrip;

// Qt numbers the weekdays 1 = Monday ... 7 = Sunday; the clock gives 1 = Sunday.
int sunday_first_weekday(int qt_day_of_week);

class QtClipboard final : public Clipboard {
 public:
  void set_text(const Text& text) override;
};

class QtBrowser final : public Browser {
 public:
  void open(const Text& url) override;
};

class QtClock final : public Clock {
 public:
  ClockReading now() const override;
  // Where the time comes from: the wall clock unless a test sets another, so
  // that it can make the time rather than wait seconds.
  void set_source(std::function<ClockReading()> source) { source_ = std::move(source); }

 private:
  std::function<ClockReading()> source_;  // empty: the wall clock
};

// The strip of whichever load of the main window is there; with none, plays
// nothing.
class StripPlayerView final : public PlayerStripView {
 public:
  explicit StripPlayerView(std::function<PlayerStrip*()> strip) : strip_(std::move(strip)) {}
  void play(const Song& song, int serial) override;
  void cue(const Song& song, int serial, std::int64_t position_ms) override;
  std::int64_t position_ms() const override;
  void toggle_pause() override;
  void pause() override;
  void show_sleep_timer(const Text& left) override;
  PlayMode mode() const override;
  void show_neighbours(bool has_previous, bool has_next) override;
  Text error() const override;
  void prepare_next(const Song* song) override;

 private:
  std::function<PlayerStrip*()> strip_;
};

}  // namespace lirova::ui::qt
