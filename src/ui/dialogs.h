// Message boxes as the window logic sees them. The call returns at once with
// the box open over the window on top; on_closed runs like an event handler
// once the user has closed it, before any event that came in meanwhile (the
// clock alone goes on behind an open box).
#pragma once

#include <functional>

#include "text/text.h"

namespace lirova::ui {

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A box with the text and an OK button.
  virtual void message_box(const Text& text, std::function<void()> on_closed = {}) = 0;
};

}  // namespace lirova::ui
