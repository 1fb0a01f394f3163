// Desktop lyrics: a frameless, translucent window over the other windows
// that shows the lyrics line being sung and the one after it, following the
// player strip. It moves by dragging and can be locked, after which clicks
// go through it to whatever lies underneath. Its right-click menu sets the
// font size, the colours and one or two lines. Under X11 it stays above
// other windows; a Wayland compositor may ignore that, and it is then an
// ordinary window.
#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>

#include "music/remembered_state.h"

class QContextMenuEvent;
class QEnterEvent;
class QMouseEvent;
class QPaintEvent;

namespace lirova::ui::qt {

class PlayerStrip;

class DesktopLyrics : public QWidget {
  Q_OBJECT
 public:
  explicit DesktopLyrics(PlayerStrip& strip, QWidget* parent = nullptr);

  // Takes a remembered state: look, place, lock, and shown or not.
  void apply(const DesktopLyricsState& state);
  // As it is now, to remember.
  DesktopLyricsState state() const;

  void set_shown(bool shown);
  bool locked() const { return locked_; }
  void set_locked(bool locked);

  // The two lines as shown (the second empty with one line).
  QString first_line() const { return first_; }
  QString second_line() const { return second_; }

 signals:
  // The user changed something worth remembering: shown, lock, place, size
  // or look.
  void state_changed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void follow_strip();
  void fit_height();
  void place_at_bottom_of_screen();

  PlayerStrip& strip_;
  QString first_;
  QString second_;
  bool locked_ = false;
  bool placed_ = false;
  bool hovered_ = false;
  int font_pixels_ = 30;
  bool two_lines_ = true;
  unsigned sung_rgb_ = 0xFFD24A;
  unsigned next_rgb_ = 0xFFFFFF;
  // A drag: where the press was, in the window, and whether it resizes.
  QPoint press_at_;
  bool dragging_ = false;
  bool resizing_ = false;
  int press_width_ = 0;
};

}  // namespace lirova::ui::qt
