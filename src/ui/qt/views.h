// Builders of the four windows' widget trees. Each returns a top-level widget
// whose descendants carry the controls' names as object names; the window
// system finds controls and hooks their events by those names.
#pragma once

#include <QWidget>

#include "app/settings.h"

namespace lirova::ui::qt {

QWidget* build_main_window(const Settings& settings);
QWidget* build_menu_popup();
QWidget* build_about_window(const Settings& settings);
QWidget* build_feedback_window();

}  // namespace lirova::ui::qt
