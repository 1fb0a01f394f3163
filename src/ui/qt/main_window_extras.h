// What the main window gets beyond its control table: the player strip's
// lyrics line and panel, its controls kept clear of the status line, and the
// keyboard's Tab order.
#pragma once

#include <QWidget>

namespace lirova::ui::qt {

void finish_main_window(QWidget& window);

}  // namespace lirova::ui::qt
