// Which of Qt's window-system plugins Lirova asks for.
//
// Where a desktop offers both X11 and Wayland, Lirova stays on X11: under
// Wayland a client cannot keep its desktop lyrics above other windows, put a
// window back where it was, or bring its window forward when started a
// second time. Wayland alone is used natively, and QT_QPA_PLATFORM still
// chooses for the user who sets it.
#pragma once

#include <optional>
#include <string>

#include "app/settings_reader.h"

namespace lirova {

// The value for QT_QPA_PLATFORM before the application starts; nothing when
// Qt's own choice stands.
std::optional<std::string> chosen_window_platform(const Environment& env);

}  // namespace lirova
