// Builds a window's widget tree from its control table (ui/control_tables.h).
// Every control's widget (or timer) carries the control's name as its object
// name; the window system hooks the events the table lists.
#pragma once

#include <QObject>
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

BuiltWindow build_window(WindowId window, const Settings& settings);

}  // namespace lirova::ui::qt
