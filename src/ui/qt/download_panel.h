// The download summary along the window's bottom strip: one short line
// ("下载中 3 / 12") that opens the downloads view, and a button that puts it
// away. Hidden while there is nothing to say.
#pragma once

#include <QColor>
#include <QFrame>
#include <QString>

#include "ui/window_system.h"

class QPushButton;
class QToolButton;

namespace lirova::ui::qt {

class DownloadPanel : public QFrame {
 public:
  explicit DownloadPanel(QWidget* window);

  // Empty text hides the panel.
  void set_summary(const QString& text, Rgb colour);
  QPushButton* summary_button() const { return summary_; }
  QToolButton* close_button() const { return close_; }

 private:
  QPushButton* summary_;
  QToolButton* close_;
};

}  // namespace lirova::ui::qt
