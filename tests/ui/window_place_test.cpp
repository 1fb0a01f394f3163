// Whether a remembered place of the main window still suits the screens.
#include "ui/window_place.h"

#include <gtest/gtest.h>

#include <vector>

namespace lirova::ui {
namespace {

MainWindowPlace place(int left, int top, int width, int height) {
  return {.placed = true, .left = left, .top = top, .width = width, .height = height, .maximised = false};
}

TEST(WindowPlace, ARememberedPlaceIsKeptOnlyWhileAScreenCanShowIt) {
  // A laptop's screen with a panel at the top, and a second screen to its right.
  const std::vector<ScreenArea> two = {{0, 27, 1920, 1053}, {1920, 0, 1280, 1024}};
  const std::vector<ScreenArea> laptop = {two.front()};
  const std::vector<ScreenArea> none;
  struct Case {
    const char* name;
    MainWindowPlace remembered;
    // Held by reference, so the vectors above must outlive the table of cases.
    const std::vector<ScreenArea>& screens;
    bool fits;
  };
  // The cases sit on both sides of each limit. At left -800 a window 900 wide keeps 100 pixels on
  // the screen and fits; at -801 it keeps 99 and doesn't. The laptop's screen spans y 27 to 1080,
  // so a top at 10 starts above it, and a top at 1060 leaves only 20 rows, which is too few. A
  // bottom edge at 700 + 500 = 1200 is accepted, because only the strip has to be reachable.
  const Case cases[] = {
      {"on the first screen", place(100, 100, 1200, 800), two, true},
      {"on the second screen", place(2000, 50, 1000, 700), two, true},
      {"on the second screen, gone", place(2000, 50, 1000, 700), laptop, false},
      {"larger than any screen", place(0, 27, 2000, 1100), two, false},
      {"title strip under the panel", place(100, 10, 900, 500), laptop, false},
      {"bottom off the screen, strip on it", place(100, 700, 900, 500), laptop, true},
      {"strip off the bottom", place(100, 1060, 900, 500), laptop, false},
      {"mostly off the left, 100 pixels on", place(-800, 100, 900, 500), laptop, true},
      {"off the left but for 99 pixels", place(-801, 100, 900, 500), laptop, false},
      {"none remembered", MainWindowPlace{}, two, false},
      {"no screens", place(100, 100, 900, 500), none, false},
  };
  for (const Case& c : cases) EXPECT_EQ(fits_a_screen(c.remembered, c.screens, 32), c.fits) << c.name;
}

}  // namespace
}  // namespace lirova::ui
