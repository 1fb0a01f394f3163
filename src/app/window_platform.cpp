#include "app/window_platform.h"

namespace lirova {
namespace {

bool is_set(const Environment& env, const char* name) {
  const auto it = env.find(name);
  return it != env.end() && !it->second.empty();
}

}  // namespace

std::optional<std::string> chosen_window_platform(const Environment& env) {
  if (is_set(env, "QT_QPA_PLATFORM")) return std::nullopt;
  // Wayland after X11, should the X server refuse us.
  if (is_set(env, "DISPLAY") && is_set(env, "WAYLAND_DISPLAY")) return "xcb;wayland";
  return std::nullopt;
}

}  // namespace lirova
