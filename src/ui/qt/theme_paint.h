// The theme on screen: designer colours painted in it, and the switch.
#pragma once

#include <QColor>
#include <QPalette>

#include "ui/theme.h"

class QWidget;

namespace lirova::ui::qt {

Theme shown_theme();
// Paints every window in the theme: the standard controls' palette, and the
// designer colours that widgets keep.
void show_theme(Theme theme);

QColor in_theme(Rgb designer, Paint use);
QPalette native_palette(Theme theme);

// A standard widget keeps its designer colours and is painted anew in each
// theme: its text (Text, WindowText, ButtonText), its base (an edit box's
// background) and its window background.
void set_designer_text(QWidget& widget, Rgb colour);
void set_designer_base(QWidget& widget, Rgb colour);
void set_designer_window(QWidget& widget, Rgb colour);

}  // namespace lirova::ui::qt
