// The time of day the main window shows; tests set it rather than wait.
#pragma once

#include "text/text.h"

namespace lirova::ui {

struct ClockReading {
  Text display;     // the date and time as shown to the user
  int weekday = 0;  // 1 = Sunday ... 7 = Saturday
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual ClockReading now() const = 0;
};

}  // namespace lirova::ui
