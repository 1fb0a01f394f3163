#include "ui/qt/download_panel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>

#include "ui/qt/plain_text.h"
#include "ui/qt/theme_paint.h"
#include "ui/qt/views.h"

namespace lirova::ui::qt {
namespace {

// The summary fills the window's bottom strip, left of the join-group
// button: below the player strip, clear of the result list and the
// load-more button. It covers the site line while it shows.
constexpr int kPanelLeft = 0;
constexpr int kPanelTop = 397;
constexpr int kPanelWidth = 700;
constexpr int kPanelHeight = 30;

}  // namespace

DownloadPanel::DownloadPanel(QWidget* window) : QFrame(window) {
  setObjectName(QStringLiteral("download_panel"));
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  set_designer_window(*this, painted::kDownloadPanelFace);
  summary_ = new QPushButton(this);
  summary_->setObjectName(QStringLiteral("download_summary"));
  summary_->setFlat(true);
  summary_->setCursor(Qt::PointingHandCursor);
  summary_->setAccessibleName(QStringLiteral("下载摘要，打开下载列表"));
  summary_->setStyleSheet(QStringLiteral("text-align: left; padding-left: 6px;"));
  set_plain_tool_tip(*summary_, QStringLiteral("打开下载列表"));
  close_ = new QToolButton(this);
  close_->setObjectName(QStringLiteral("download_summary_close"));
  close_->setAutoRaise(true);
  close_->setText(QStringLiteral("×"));
  close_->setAccessibleName(QStringLiteral("关闭下载摘要"));
  set_plain_tool_tip(*close_, QStringLiteral("关闭"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);
  layout->addWidget(summary_, 1);
  layout->addWidget(close_);
  follow_window(*this, WindowId::Main, {kPanelLeft, kPanelTop, kPanelWidth, kPanelHeight}, kFollowBottomStretched);
  hide();
}

void DownloadPanel::set_summary(const QString& text, Rgb colour) {
  if (text.isEmpty()) {
    hide();
    return;
  }
  // A button's text is never read as markup.
  summary_->setText(text);
  set_designer_text(*summary_, colour);
  show();
  raise();
}

}  // namespace lirova::ui::qt
