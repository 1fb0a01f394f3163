// The time of day the main window shows; tests set it rather than wait.
#pragma once

#include <cstdint>

#include "text/text.h"

namespace lirova::ui {

struct ClockReading {
  Text display;     // the date and time as shown to the user
  int weekday = 0;  // 1 = Sunday ... 7 = Saturday
  // A steady clock's milliseconds, for timers: it never jumps with the
  // wall clock.
  std::int64_t steady_ms = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual ClockReading now() const = 0;
};

}  // namespace lirova::ui
