// Where the main window opens: at its remembered place while that is still
// on a screen, else centred at its designed size.
#pragma once

#include <span>

#include "music/remembered_state.h"

namespace lirova::ui {

// A screen's area that windows may take (without the desktop's panels).
struct ScreenArea {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// Whether the remembered place suits one of the screens: the window fits on
// it and enough of its title strip lies on it to take it by the mouse. A
// place remembered on a screen that has gone, or a larger one, does not.
bool fits_a_screen(const MainWindowPlace& place, std::span<const ScreenArea> screens, int strip_height);

}  // namespace lirova::ui
