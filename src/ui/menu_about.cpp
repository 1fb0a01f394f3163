#include "ui/menu_about.h"

namespace lirova::ui {

void open_menu_popup(WindowSystem&) {}
void handle_menu_popup_event(WindowSystem&, const Event&) {}
void handle_about_event(WindowSystem&, const Settings&, const Event&) {}

}  // namespace lirova::ui
