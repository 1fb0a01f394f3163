// The desktop's clipboard, as the window logic writes it.
#pragma once

#include "text/text.h"

namespace lirova::ui {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual void set_text(const Text& text) = 0;
};

}  // namespace lirova::ui
