// The sleep timer's choices ("定时暂停"), offered from the popup menu, the
// strip's timer and the tray, and its time left on the strip.
#pragma once

#include <functional>

#include "music/sleep_timer.h"
#include "text/text.h"
#include "ui/window_system.h"

namespace lirova::ui {

// Offers the choices and sets the timer to the one taken; then runs once the
// choice is made (or the menu dismissed). ws and timer must outlive the menu.
void choose_sleep_timer(WindowSystem& ws, SleepTimer& timer, std::function<void()> then);

// Keeps the strip's timer up to date on each clock tick, writing only when
// what it shows changes; pauses when the countdown runs out.
class SleepTimerShown {
 public:
  void tick(WindowSystem& ws, SleepTimer& timer);
  void refresh(WindowSystem& ws, const SleepTimer& timer);

 private:
  Text shown_;
};

}  // namespace lirova::ui
