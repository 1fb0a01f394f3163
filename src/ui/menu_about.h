// The popup menu and the About window.
#pragma once

#include "ui/window_system.h"

namespace lirova::ui {

// The main window's menu button was clicked: open and place the popup.
void open_menu_popup(WindowSystem& ws);
void handle_menu_popup_event(WindowSystem& ws, const Event& event);
void handle_about_event(WindowSystem& ws, const Event& event);

}  // namespace lirova::ui
