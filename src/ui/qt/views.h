// Builds a window's widget tree from its control table (ui/control_tables.h).
// Every control's widget (or timer) carries the control's name as its object
// name; the window system hooks the events the table lists.
#pragma once

#include <QObject>
#include <QSize>
#include <QWidget>
#include <string_view>
#include <utility>
#include <vector>

#include "music/settings.h"
#include "ui/control_tables.h"

namespace lirova::ui::qt {

struct BuiltWindow {
  QWidget* widget = nullptr;  // the top-level window, not shown yet
  // Each row of the table with its widget or timer, in table order.
  std::vector<std::pair<const ControlSpec*, QObject*>> controls;
};

// The window's controls follow its size (each row's Follow); it starts at
// its designed size.
BuiltWindow build_window(WindowId window, const Settings& settings);

// Keeps a widget that is a part of a control rather than a control of its
// own at a box designed for its window's designed size, following edges of
// the window as it is resized. The widget's parent is the window.
void follow_window(QWidget& widget, WindowId window, Box designed, Follow follow);

// Puts a control where its row lays it out in a window of that size.
void place_control(const ControlSpec& control_row, QWidget& widget, QSize window_size);
// The control ends `by` pixels above the bottom of its laid-out box, now and
// at every later size of its window; 0 gives it its whole box.
void shorten_control(const ControlSpec& control_row, QWidget& widget, int by);

}  // namespace lirova::ui::qt
