// The download notice: a strip along the window's bottom with the newest
// download in front; with more than one, a pager steps through them. Hidden
// while it holds none.
#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QStackedWidget;
class QToolButton;

namespace lirova::ui::qt {

class DownloadRow;

class DownloadPanel : public QFrame {
 public:
  explicit DownloadPanel(QWidget* window);

  DownloadRow* add_row(const QString& title);
  void remove_row(DownloadRow* row);

 private:
  QToolButton* pager_button(const QString& text, const QString& tip);
  void step(int by);
  void relayout();

  QStackedWidget* rows_;
  QToolButton* previous_;
  QToolButton* next_;
  QLabel* position_;
};

}  // namespace lirova::ui::qt
