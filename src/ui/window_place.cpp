#include "ui/window_place.h"

#include <algorithm>

namespace lirova::ui {
namespace {

// Of the title strip this much, or all of a narrower window's, must be on
// the screen to drag the window by it.
constexpr int kGraspableStrip = 100;

}  // namespace

bool fits_a_screen(const MainWindowPlace& place, std::span<const ScreenArea> screens, int strip_height) {
  if (!place.placed || place.width <= 0 || place.height <= 0) return false;
  for (const ScreenArea& screen : screens) {
    if (place.width > screen.width || place.height > screen.height) continue;
    // The strip's whole height, and a good part of its width, on this screen.
    if (place.top < screen.top || place.top + strip_height > screen.top + screen.height) continue;
    const int shown_left = std::max(place.left, screen.left);
    const int shown_right = std::min(place.left + place.width, screen.left + screen.width);
    if (shown_right - shown_left >= std::min(kGraspableStrip, place.width)) return true;
  }
  return false;
}

}  // namespace lirova::ui
