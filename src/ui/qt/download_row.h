// One download in the notice: its name, a status line, the folder button,
// the close button, and a thin progress bar along the bottom.
#pragma once

#include <QColor>
#include <QFrame>
#include <QString>

#include "download/download.h"

class QProgressBar;
class QPushButton;
class QToolButton;

namespace lirova::ui::qt {

class ElidedLabel;

class DownloadRow : public QFrame {
 public:
  DownloadRow(const QString& title, QWidget* parent);

  QToolButton* close_button() const { return close_; }
  QPushButton* open_folder_button() const { return open_folder_; }

  void set_title(const QString& title);
  void set_status(const QString& text, const QColor& colour);
  // waiting: the save prompt is still open, the body is being held meanwhile.
  void set_progress(const DownloadProgress& progress, bool waiting);
  // The last word: the bar goes, the close button only closes.
  void end(const QString& text, const QColor& colour);

 private:
  ElidedLabel* title_;
  ElidedLabel* status_;
  QPushButton* open_folder_;
  QProgressBar* bar_;
  QToolButton* close_;
};

}  // namespace lirova::ui::qt
