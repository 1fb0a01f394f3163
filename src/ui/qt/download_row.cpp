/*
 * Shows one download as a line of title, status and buttons above a thin bar, which set_progress
 * feeds while bytes arrive and end closes with a final text, after which the bar stays hidden.
 */
#include "ui/qt/download_row.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/qt/elided_label.h"
#include "ui/qt/plain_text.h"

namespace lirova::ui::qt {
namespace {

constexpr int kTitleWidth = 170;

// Steps are 1024: 500 gives "500 B", 2048 "2 KB" and 1,572,864 "1.5 MB". It takes a double so that
// it serves byte counts and speeds alike.
QString size_text(double bytes) {
  if (bytes >= 1024.0 * 1024.0) return QStringLiteral("%1 MB").arg(bytes / (1024.0 * 1024.0), 0, 'f', 1);
  if (bytes >= 1024.0) return QStringLiteral("%1 KB").arg(bytes / 1024.0, 0, 'f', 0);
  return QStringLiteral("%1 B").arg(bytes, 0, 'f', 0);
}

}  // namespace

DownloadRow::DownloadRow(const QString& title, QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("download_row"));
  title_ = new ElidedLabel(this);
  title_->setObjectName(QStringLiteral("download_title"));
  title_->setFixedWidth(kTitleWidth);
  QFont bold = title_->font();
  bold.setBold(true);
  title_->setFont(bold);
  status_ = new ElidedLabel(this);
  status_->setObjectName(QStringLiteral("download_status"));
  open_folder_ = new QPushButton(QStringLiteral("打开文件夹"), this);
  open_folder_->setObjectName(QStringLiteral("download_open_folder"));
  open_folder_->setFixedHeight(22);
  open_folder_->hide();
  bar_ = new QProgressBar(this);
  bar_->setTextVisible(false);
  bar_->setFixedHeight(3);
  bar_->setRange(0, 0);  // busy until the size is known
  close_ = new QToolButton(this);
  close_->setAutoRaise(true);
  close_->setText(QStringLiteral("×"));
  set_plain_tool_tip(*close_, QStringLiteral("取消下载"));

  auto* line = new QHBoxLayout;
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  line->addWidget(title_);
  // The only stretch in the line: the status takes the width that the fixed title and the buttons
  // leave.
  line->addWidget(status_, 1);
  line->addWidget(open_folder_);
  line->addWidget(close_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 1, 2, 1);
  layout->setSpacing(0);
  layout->addLayout(line, 1);
  layout->addWidget(bar_);
  set_title(title);
  set_status(QStringLiteral("正在连接…"), QColor(64, 64, 64));
}

void DownloadRow::set_title(const QString& title) { title_->set_full_text(title); }

void DownloadRow::set_status(const QString& text, const QColor& colour) {
  // A copy of the label's own palette with one colour changed, so its other colours stay as they
  // were.
  QPalette look = status_->palette();
  look.setColor(QPalette::WindowText, colour);
  status_->setPalette(look);
  status_->set_full_text(text);
}

void DownloadRow::set_progress(const DownloadProgress& progress, bool waiting) {
  QString text = waiting ? QStringLiteral("请选择保存位置…  ") : QString();
  // Also guards the division: with no known total the bar is left alone and keeps the busy look it
  // was given at the start.
  if (progress.total_bytes > 0) {
    // Multiplied before dividing, as whole numbers would otherwise give 0 until the end. 3,145,728
    // of 12,582,912 bytes gives 25 and the text "25%  3.0 MB / 12.0 MB"; fractions are cut off, so
    // 99.9 shows as 99.
    const int percent = static_cast<int>(100 * progress.received_bytes / progress.total_bytes);
    bar_->setRange(0, 100);
    bar_->setValue(percent);
    text += QStringLiteral("%1%  %2 / %3")
                .arg(percent)
                .arg(size_text(progress.received_bytes), size_text(progress.total_bytes));
  } else {
    text += size_text(progress.received_bytes);
  }
  set_status(text + QStringLiteral("  %1/s").arg(size_text(progress.bytes_per_second)), QColor(64, 64, 64));
}

void DownloadRow::end(const QString& text, const QColor& colour) {
  set_status(text, colour);
  // The row itself stays so that the outcome can be read; its button now puts the row away instead
  // of cancelling, and the tip changes to match.
  bar_->hide();
  set_plain_tool_tip(*close_, QStringLiteral("关闭"));
}

}  // namespace lirova::ui::qt
