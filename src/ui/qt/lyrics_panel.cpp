/*
 * Paints the heading and the lyrics by hand, with no widget for each line. The setters only store
 * what to show and ask for a repaint; paintEvent works out the whole layout from the panel's size
 * and the current line. The close button and Escape do the same: hide the panel, then emit closed.
 */
#include "ui/qt/lyrics_panel.h"

#include <QPainter>
#include <QShortcut>
#include <QToolButton>
#include <algorithm>

#include "ui/qt/plain_text.h"
#include "ui/theme.h"

namespace lirova::ui::qt {
namespace {

QColor qcolor(Rgb colour) { return QColor(colour.red, colour.green, colour.blue); }

const QColor kLyricsPanelFace = qcolor(painted::kLyricsPanelFace);

}  // namespace

LyricsPanel::LyricsPanel(QWidget* parent) : QWidget(parent) {
  // Opaque: the list's addresses underneath must not show through the text.
  setAttribute(Qt::WA_OpaquePaintEvent, true);
  // Escape closes it wherever the window's focus is; a hidden panel's
  // shortcut is off, so Escape means nothing else meanwhile.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, this, [this] {
    hide();
    emit closed();
  });
  close_ = new QToolButton(this);
  close_->setObjectName(QStringLiteral("lyrics_close"));
  close_->setText(QStringLiteral("×"));
  close_->setAutoRaise(true);
  set_plain_tool_tip(*close_, QStringLiteral("关闭歌词"));
  close_->setFocusPolicy(Qt::TabFocus);
  QPalette look = close_->palette();
  look.setColor(QPalette::ButtonText, Qt::white);
  close_->setPalette(look);
  connect(close_, &QToolButton::clicked, this, [this] {
    hide();
    emit closed();
  });
}

void LyricsPanel::set_lyrics(const std::vector<QString>& lines, const QString& heading) {
  lines_ = lines;
  heading_ = heading;
  // No line is current in new lyrics, so set_current has to come after set_lyrics, not before it.
  current_ = -1;
  update();
}

// The index is not checked: -1 puts the text back at the top, and one past the end scrolls on with
// no line highlighted.
void LyricsPanel::set_current(int index) {
  if (index == current_) return;
  current_ = index;
  update();
}

QString LyricsPanel::line_text(int index) const {
  return index >= 0 && index < line_count() ? lines_[static_cast<std::size_t>(index)] : QString();
}

void LyricsPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kLyricsPanelFace);
  painter.setRenderHint(QPainter::Antialiasing);
  // Placed on each paint, so it follows the panel's width.
  close_->setGeometry(width() - 24, 2, 22, 22);

  QFont heading_font = font();
  heading_font.setPixelSize(13);
  heading_font.setBold(true);
  painter.setFont(heading_font);
  painter.setPen(qcolor(painted::kLyricsHeading));
  // Ends 28 short of the right edge, 4 before the close button.
  const QRect heading_area(8, 4, width() - 36, 20);
  painter.drawText(heading_area, Qt::AlignLeft | Qt::AlignVCenter,
                   painter.fontMetrics().elidedText(heading_, Qt::ElideRight, heading_area.width()));

  const QRect body(0, 28, width(), height() - 32);
  // Keeps lines that are partly scrolled out from running into the heading.
  painter.setClipRect(body);
  QFont line_font = font();
  line_font.setPixelSize(13);
  constexpr int kLineHeight = 24;
  // The current line sits in the middle; before the first, the text starts at the top.
  const int anchor = std::max(current_, 0);
  const int first_y = current_ < 0 ? body.top() + 4 : body.center().y() - kLineHeight / 2 - anchor * kLineHeight;
  for (int i = 0; i < line_count(); ++i) {
    const QRect area(8, first_y + i * kLineHeight, width() - 16, kLineHeight);
    if (!area.intersects(body)) continue;
    QFont f = line_font;
    // Set before the text is elided, as bold letters are wider and the cut must be measured with
    // them.
    f.setBold(i == current_);
    painter.setFont(f);
    painter.setPen(i == current_ ? sung_line_colour() : qcolor(painted::kLyricsLine));
    painter.drawText(area, Qt::AlignCenter,
                     painter.fontMetrics().elidedText(line_text(i), Qt::ElideRight, area.width()));
  }
}

}  // namespace lirova::ui::qt
