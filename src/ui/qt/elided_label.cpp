/*
 * Paints its text itself, cut to the width it has at that moment, and asks for a width of only 1,
 * so a long text does not widen the layout.
 */
#include "ui/qt/elided_label.h"

#include <QPainter>

#include "ui/qt/plain_text.h"

namespace lirova::ui::qt {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) { setMinimumWidth(1); }

void ElidedLabel::set_full_text(const QString& text) {
  full_text_ = text;
  set_plain_tool_tip(*this, text);
  // The base label needs the text for its height hint; paintEvent never draws that copy.
  set_plain_text(*this, text);
  update();
}

QSize ElidedLabel::minimumSizeHint() const { return {1, QLabel::minimumSizeHint().height()}; }

QSize ElidedLabel::sizeHint() const { return {1, QLabel::sizeHint().height()}; }

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.setFont(font());
  painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter,
                   fontMetrics().elidedText(full_text_, Qt::ElideMiddle, contentsRect().width()));
}

}  // namespace lirova::ui::qt
