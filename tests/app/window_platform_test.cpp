/*
 * Checks that a platform is named when X11 and Wayland are both on offer and the user has set
 * none, and that in the other cases an empty optional leaves the decision to Qt.
 */
#include "app/window_platform.h"

#include <gtest/gtest.h>

namespace lirova {
namespace {

TEST(WindowPlatform, X11StaysTheChoiceWhereBothAreThereAndTheUserDecidesAlways) {
  struct Case {
    const char* what;
    Environment env;
    std::optional<std::string> chosen;
  };
  // Qt tries the entries of such a list in turn, so Wayland still serves if xcb cannot start.
  const Case cases[] = {
      {"both: X11, with Wayland behind it", {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}}, "xcb;wayland"},
      {"Wayland alone: Qt's own choice", {{"WAYLAND_DISPLAY", "wayland-0"}}, std::nullopt},
      {"X11 alone", {{"DISPLAY", ":0"}}, std::nullopt},
      {"an empty DISPLAY is none", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", "wayland-0"}}, std::nullopt},
      {"the user's choice wins",
       {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"QT_QPA_PLATFORM", "wayland"}},
       std::nullopt},
      {"nothing at all", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(chosen_window_platform(c.env), c.chosen);
  }
}

}  // namespace
}  // namespace lirova
