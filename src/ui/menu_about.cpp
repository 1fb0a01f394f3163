#include "ui/menu_about.h"

#include "ui/controls.h"

namespace lirova::ui {

namespace popup = menu_popup;
namespace about = about_window;

namespace {

// The popup's left edge sits this far left of the menu button's left edge,
// and its top this far below the main window's top.
constexpr int kPopupOffsetLeft = 52;
constexpr int kPopupOffsetTop = 30;

bool is(const Event& event, EventKind kind, Control control) {
  return event.kind == kind && event.control == control.name;
}

}  // namespace

void open_menu_popup(WindowSystem& ws) {
  ws.load_window(WindowId::MenuPopup);

  const int screen = ws.screen_width();
  const int width = ws.window_width(WindowId::Main);
  int left = ws.window_left(WindowId::Main);
  // A main window reaching past the screen's right edge is pulled back first,
  // so that the popup opens on screen.
  if (left > screen - width) {
    left = screen - width;
    ws.set_window_left(WindowId::Main, left);
  }
  ws.set_window_left(WindowId::MenuPopup, left + ws.control_left(main_window::menu_button) - kPopupOffsetLeft);
  ws.set_window_top(WindowId::MenuPopup, ws.window_top(WindowId::Main) + kPopupOffsetTop);
}

void handle_menu_popup_event(WindowSystem& ws, const Event& event) {
  if (event.window != WindowId::MenuPopup) return;
  if (event.kind == EventKind::Deactivated || is(event, EventKind::Clicked, popup::join_us_button) ||
      is(event, EventKind::Clicked, popup::second_join_us_button)) {
    ws.destroy_window(WindowId::MenuPopup);
  } else if (is(event, EventKind::Clicked, popup::about_button)) {
    ws.set_window_enabled(WindowId::Main, false);
    ws.set_window_visible(WindowId::Main, false);
    ws.load_window(WindowId::About);
    // Loading About may already have deactivated and so destroyed the popup;
    // destroying a window that is gone does nothing.
    ws.destroy_window(WindowId::MenuPopup);
  }
}

void handle_about_event(WindowSystem& ws, const Event& event) {
  if (event.window != WindowId::About) return;
  if (is(event, EventKind::Clicked, about::close_button)) {
    ws.destroy_window(WindowId::About);
  } else if (event.kind == EventKind::AboutToBeDestroyed) {
    ws.set_window_enabled(WindowId::Main, true);
    ws.set_window_visible(WindowId::Main, true);
  } else if (is(event, EventKind::LeftPressed, about::feedback_link)) {
    ws.set_window_visible(WindowId::About, false);
    ws.set_window_enabled(WindowId::About, false);
    ws.load_window(WindowId::Feedback);
  }
}

}  // namespace lirova::ui
