// The whole lyrics of the song, following it: the line being sung is
// highlighted and kept in the middle.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <vector>

#include "ui/theme.h"

class QToolButton;

namespace lirova::ui::qt {

// The line being sung, and what shows it (the strip's open lyrics button).
inline QColor sung_line_colour() {
  return QColor(painted::kSungLine.red, painted::kSungLine.green, painted::kSungLine.blue);
}

class LyricsPanel : public QWidget {
  Q_OBJECT
 public:
  explicit LyricsPanel(QWidget* parent);
  void set_lyrics(const std::vector<QString>& lines, const QString& heading);
  void set_current(int index);
  int current() const { return current_; }
  int line_count() const { return static_cast<int>(lines_.size()); }
  QString line_text(int index) const;

 signals:
  void closed();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<QString> lines_;
  QString heading_;
  int current_ = -1;
  QToolButton* close_ = nullptr;
};

}  // namespace lirova::ui::qt
