// Message boxes as the window logic sees them. The call returns at once with
// the box open over the window on top; on_closed runs like an event handler
// once the user has closed it, before any event that came in meanwhile (the
// clock alone goes on behind an open box).
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "text/text.h"

namespace lirova::ui {

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A box with the text and an OK button.
  virtual void message_box(const Text& text, std::function<void()> on_closed = {}) = 0;
  // A short menu of items at the mouse; on_chosen gets the index of the item
  // taken, or -1 when the menu is dismissed.
  virtual void choose(const std::vector<Text>& items, std::function<void(int)> on_chosen) = 0;
  // Asks for a whole number in [minimum, maximum], offering value; on_answer
  // gets it, or nothing when the user cancels.
  virtual void ask_number(const Text& title, const Text& label, int value, int minimum, int maximum,
                          std::function<void(std::optional<int>)> on_answer) = 0;
};

}  // namespace lirova::ui
