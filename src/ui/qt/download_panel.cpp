#include "ui/qt/download_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>

#include "ui/qt/download_row.h"
#include "ui/qt/plain_text.h"

namespace lirova::ui::qt {
namespace {

// The notice fills the window's bottom strip, left of the join-group button:
// below the player strip, clear of the result list and the load-more button.
// It covers the site line while it shows.
constexpr int kPanelLeft = 0;
constexpr int kPanelTop = 397;
constexpr int kPanelWidth = 700;
constexpr int kPanelHeight = 30;

}  // namespace

DownloadPanel::DownloadPanel(QWidget* window) : QFrame(window) {
  setObjectName(QStringLiteral("download_panel"));
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  QPalette look = palette();
  look.setColor(QPalette::Window, QColor(250, 250, 246));
  setPalette(look);
  rows_ = new QStackedWidget(this);
  previous_ = pager_button(QStringLiteral("‹"), QStringLiteral("上一个下载"));
  next_ = pager_button(QStringLiteral("›"), QStringLiteral("下一个下载"));
  position_ = new QLabel(this);
  position_->setObjectName(QStringLiteral("download_position"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);
  layout->addWidget(rows_, 1);
  layout->addWidget(previous_);
  layout->addWidget(position_);
  layout->addWidget(next_);
  connect(previous_, &QToolButton::clicked, this, [this] { step(-1); });
  connect(next_, &QToolButton::clicked, this, [this] { step(+1); });
  setGeometry(kPanelLeft, kPanelTop, kPanelWidth, kPanelHeight);
  hide();
}

DownloadRow* DownloadPanel::add_row(const QString& title) {
  auto* row = new DownloadRow(title, rows_);
  rows_->addWidget(row);
  rows_->setCurrentWidget(row);
  relayout();
  return row;
}

void DownloadPanel::remove_row(DownloadRow* row) {
  rows_->removeWidget(row);
  row->deleteLater();
  relayout();
}

QToolButton* DownloadPanel::pager_button(const QString& text, const QString& tip) {
  auto* button = new QToolButton(this);
  button->setAutoRaise(true);
  button->setText(text);
  set_plain_tool_tip(*button, tip);
  return button;
}

void DownloadPanel::step(int by) {
  const int count = rows_->count();
  if (count > 0) rows_->setCurrentIndex((rows_->currentIndex() + by + count) % count);
  relayout();
}

void DownloadPanel::relayout() {
  const int count = rows_->count();
  if (count == 0) {
    hide();
    return;
  }
  const bool several = count > 1;
  previous_->setVisible(several);
  next_->setVisible(several);
  position_->setVisible(several);
  set_plain_text(*position_, QStringLiteral("%1/%2").arg(rows_->currentIndex() + 1).arg(count));
  show();
  raise();
}

}  // namespace lirova::ui::qt
