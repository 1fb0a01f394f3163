// A label that shows as much of its text as fits, the middle elided, and
// keeps the whole text as its tooltip. The text is a song's title and singer
// or a server's words: plain text, also in the tooltip.
#pragma once

#include <QLabel>
#include <QString>

namespace lirova::ui::qt {

class ElidedLabel : public QLabel {
 public:
  explicit ElidedLabel(QWidget* parent);

  void set_full_text(const QString& text);
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString full_text_;
};

}  // namespace lirova::ui::qt
