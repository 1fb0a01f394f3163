// What screen readers see beyond what the widgets say of themselves: the
// service tabs as tabs, the progress slider with its time as its value text,
// and the status line as a status bar whose every new text is reported once.
#pragma once

namespace lirova::ui::qt {

// Once a process; before the first window is shown.
void install_accessibility();

}  // namespace lirova::ui::qt
