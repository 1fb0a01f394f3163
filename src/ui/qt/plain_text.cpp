#include "ui/qt/plain_text.h"

#include <QLabel>
#include <QTextDocument>
#include <QWidget>

namespace lirova::ui::qt {

void set_plain_text(QLabel& label, const QString& text) {
  label.setTextFormat(Qt::PlainText);
  label.setText(text);
}

// A tool-tip is plain text or rich text by Qt's guess, with no way to say
// which: escaped and wrapped as rich text, it shows as written, line breaks
// and runs of blanks kept.
void set_plain_tool_tip(QWidget& widget, const QString& text) {
  widget.setToolTip(text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpacePre));
}

}  // namespace lirova::ui::qt
