// The widget kinds the window builders put together. They only draw and
// report; the window system finds them by object name and hooks their events.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <optional>

#include "ui/window_system.h"

namespace lirova::ui::qt {

// Microsoft YaHei where installed, else fonts with Simplified Chinese glyph
// forms, at a pixel size.
QFont ui_font(int pixel_size);


// The application's emblem: two beamed notes on a rounded tile in the main
// window's colours, 128 x 128, drawn larger by a whole factor for dense
// screens (scale is the screens' highest device pixel ratio).
QPixmap emblem_picture(qreal scale = 1);

// A top-level window without a system frame. Pressing the left button in its
// top strip (outside any control that takes the press) and dragging moves it;
// the drag ends on any release, on a move without the left button held, and
// when the window loses activation. A resizable one also resizes from its
// edges and corners (the pointer shows which way near them), and a
// double-click on the strip maximises it or gives it back its size; its first
// size is its smallest.
class FramelessWindow : public QWidget {
  Q_OBJECT
 public:
  FramelessWindow(int width, int height, int drag_strip_height, bool resizable = false);
  ~FramelessWindow() override;
  // Places the controls for a size; runs at every change of size.
  void set_layout(std::function<void(QSize)> lay_out);
  // The edges a press at a point (in the window's coordinates) resizes
  // from; none away from the edges, when maximised and when not resizable.
  Qt::Edges edges_at(QPoint point) const;

 signals:
  // The controls have their places for the new size.
  void laid_out();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Near an edge: the pointer shows the way; a press resizes.
  bool edge_event(QMouseEvent* event);
  void show_edge_cursor(Qt::Edges edges);

  int drag_strip_height_;
  bool resizable_;
  bool pressed_ = false;   // the left button went down in the strip
  bool dragging_ = false;  // and the window follows the pointer itself
  QPoint grab_offset_;     // press position relative to the window's top-left
  std::function<void(QSize)> lay_out_;
  QPointer<QWindow> watched_window_;
  Qt::Edges cursor_edges_;  // the edges the override cursor shows; none when it is not set
  // A resize by the window itself, where the window system cannot start one.
  Qt::Edges resizing_;
  QPoint resize_from_;  // global pointer position of the press
  QRect resize_start_;  // the window's geometry then
};

// A plain area filled with one colour.
class Panel : public QWidget {
  Q_OBJECT
 public:
  // No background leaves what is behind it to show.
  Panel(std::optional<Rgb> background, QWidget* parent);
};

struct FaceColours {
  QColor normal;
  QColor hover;
  QColor pressed;
};

struct DesignerFaces {
  Rgb normal;
  Rgb hover;
  Rgb pressed;
};

// A flat button: a face colour per state and its text in the palette's
// button-text colour (white unless set) in every state.
class FlatButton : public QAbstractButton {
  Q_OBJECT
 public:
  FlatButton(const QString& text, DesignerFaces faces, QWidget* parent);
  QColor face_colour() const;  // of the state it is drawn in now
  FaceColours faces() const;   // in the theme shown

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  DesignerFaces faces_;
};

// A label without a background of its own; plain text only.
class TransparentLabel : public QLabel {
  Q_OBJECT
 public:
  TransparentLabel(const QString& text, Rgb text_colour, QWidget* parent);
  // For labels that lie over other controls and must not take their clicks.
  void set_takes_mouse_input(bool takes);
  // A thin outline around the glyphs, so that the text stays readable over
  // busy controls underneath; none by default.
  void set_halo(Rgb halo);
  QColor halo() const;  // transparent when none

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<Rgb> halo_;
};

// A service tab: its text in the tab colour on a background of its own.
// kSelectedTabStyle marks the selected tab with a broad ring in the tab
// colour; any other style is the plain look.
class ClickableLabel : public QLabel {
  Q_OBJECT
 public:
  ClickableLabel(const QString& text, QColor background, QWidget* parent);
  QColor background() const { return background_; }
  void set_tab_style(int style);
  void set_tab_colour(QColor colour);
  int tab_style() const { return style_; }
  QColor tab_colour() const { return colour_; }

 signals:
  void left_pressed();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor background_;
  QColor colour_ = Qt::white;
  int style_ = 0;
};

// A rectangle outline of one pixel with an optional fill.
class ShapeFrame : public QWidget {
  Q_OBJECT
 public:
  // No fill leaves what is behind it to show.
  ShapeFrame(Rgb line, std::optional<Rgb> fill, QWidget* parent);
  void set_line_colour(Rgb colour);
  QColor line_colour() const;  // in the theme shown
  QColor fill_colour() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Rgb line_;
  std::optional<Rgb> fill_;
};

// A small button that draws its symbol itself, with a hover look and, for
// the close symbol, a pressed look as well.
class PictureButton : public QAbstractButton {
  Q_OBJECT
 public:
  enum class Symbol { Menu, Minimise, Close };
  PictureButton(Symbol symbol, QWidget* parent);
  Symbol symbol() const { return symbol_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  Symbol symbol_;
};

}  // namespace lirova::ui::qt
