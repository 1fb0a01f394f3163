// The desktop's web browser: where a web page the user asked for opens.
#pragma once

#include "text/text.h"

namespace lirova::ui {

class Browser {
 public:
  virtual ~Browser() = default;
  // Hands the address to the browser; anything but an http or https address
  // is left alone.
  virtual void open(const Text& url) = 0;
};

}  // namespace lirova::ui
