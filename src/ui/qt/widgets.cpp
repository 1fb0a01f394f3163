/*
 * Qt widgets that paint themselves, and a top-level window that does its own moving and resizing
 * in place of a system frame. Mouse events meet the window first in a filter on its native
 * QWindow, where edge_event sets the resize cursor and takes presses at an edge; what the filter
 * lets pass can reach the widget handlers, which move the window by its top strip. Both gestures
 * ask the window system first, and the window follows the pointer itself only when that is
 * refused. The widgets keep their Rgb colours unthemed and put them through in_theme when they are
 * asked for.
 */
#include "ui/qt/widgets.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "ui/qt/theme_paint.h"
#include "ui/window_system.h"

namespace lirova::ui::qt {

// The keyboard focus on a control that draws itself: a dotted inner frame.
static void draw_focus(QPainter& painter, const QRect& area, const QColor& colour) {
  // The painter's state is put back at the end because PictureButton goes on to draw its
  // antialiased symbol with the same painter.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(colour, 1, Qt::DotLine));
  // A one-pixel outline covers one pixel more than the rectangle's width, so the far sides come in
  // by 3, not 2: in a 20-pixel box the frame runs from pixel 2 to 17, with two clear pixels on
  // each side.
  painter.drawRect(area.adjusted(2, 2, -3, -3));
  painter.restore();
}

QFont ui_font(int pixel_size) {
  QFont font;
  font.setFamilies(
      {QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
  font.setPixelSize(pixel_size);
  return font;
}

QPixmap emblem_picture(qreal scale) {
  constexpr int kSize = 128;
  // Rounded up, so that the picture is not short of pixels: 1.25 gives a factor of 2 and 256 x 256
  // pixels. Zero or less gives 1.
  const int times = std::max(1, static_cast<int>(std::ceil(scale)));
  QPixmap picture(kSize * times, kSize * times);
  // A new pixmap holds undefined pixels, and nothing below paints the corners outside the rounded
  // tile.
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(times, times);

  QLinearGradient tile(0, 0, 0, kSize);
  tile.setColorAt(0, QColor(156, 156, 220));
  tile.setColorAt(1, QColor(96, 96, 160));
  painter.setPen(Qt::NoPen);
  painter.setBrush(tile);
  painter.drawRoundedRect(QRectF(4, 4, kSize - 8, kSize - 8), 26, 26);

  painter.setBrush(Qt::white);
  QPainterPath notes;
  notes.addPolygon(QPolygonF({QPointF(48, 38), QPointF(94, 26), QPointF(94, 40), QPointF(48, 52)}));
  notes.addRect(QRectF(48, 38, 7, 52));
  notes.addRect(QRectF(87, 26, 7, 52));
  // The beam overlaps both stems. The default odd-even rule would leave holes where they cross;
  // winding fill joins them, as all three shapes run the same way round.
  notes.setFillRule(Qt::WindingFill);
  painter.drawPath(notes);
  for (const QPointF& head : {QPointF(41, 90), QPointF(80, 78)}) {
    // Moving the origin to the head's centre first makes the tilt turn about that centre.
    // Restoring keeps the second head from inheriting the first one's transform.
    painter.save();
    painter.translate(head);
    painter.rotate(-20);
    painter.drawEllipse(QRectF(-13, -9, 26, 18));
    painter.restore();
  }
  return picture;
}

namespace {

// How near an edge a press resizes, and how far along an edge from a corner
// it takes the corner: a frameless window has no border to aim at.
constexpr int kEdgeGrip = 5;
constexpr int kCornerGrip = 16;

// Corners are tested first, since a corner also has its left or right edge set. No edges at all
// would fall through to the vertical cursor, so show_edge_cursor handles that case before calling.
Qt::CursorShape edge_cursor(Qt::Edges edges) {
  const bool left = edges.testFlag(Qt::LeftEdge);
  const bool right = edges.testFlag(Qt::RightEdge);
  const bool top = edges.testFlag(Qt::TopEdge);
  const bool bottom = edges.testFlag(Qt::BottomEdge);
  if ((left && top) || (right && bottom)) return Qt::SizeFDiagCursor;
  if ((right && top) || (left && bottom)) return Qt::SizeBDiagCursor;
  if (left || right) return Qt::SizeHorCursor;
  return Qt::SizeVerCursor;
}

}  // namespace

FramelessWindow::FramelessWindow(int width, int height, int drag_strip_height, bool resizable)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      drag_strip_height_(drag_strip_height),
      resizable_(resizable) {
  if (resizable) {
    setMinimumSize(width, height);
    resize(width, height);
  } else {
    setFixedSize(width, height);
  }
}

// The override cursor belongs to the whole application, so one left set would outlive this window.
FramelessWindow::~FramelessWindow() { show_edge_cursor({}); }

void FramelessWindow::set_layout(std::function<void(QSize)> lay_out) {
  lay_out_ = std::move(lay_out);
  // Runs at once because the constructor sized the window before there was a layout. This first
  // call does not emit laid_out.
  if (lay_out_) lay_out_(size());
}

// A point must lie within kEdgeGrip of some edge; kCornerGrip then only adds the neighbouring
// edge. In a 400 x 300 window (2, 10) gives left and top, (2, 50) gives left alone, and (10, 10)
// gives none, being 5 pixels or more from both edges.
Qt::Edges FramelessWindow::edges_at(QPoint point) const {
  if (!resizable_ || (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) != 0) return {};
  const int x = point.x();
  const int y = point.y();
  // A held button keeps sending positions from outside the window, and a negative x would
  // otherwise count as near the left edge.
  if (!rect().contains(point)) return {};
  const bool near_left = x < kEdgeGrip;
  const bool near_right = x >= width() - kEdgeGrip;
  const bool near_top = y < kEdgeGrip;
  const bool near_bottom = y >= height() - kEdgeGrip;
  const bool across = near_top || near_bottom;
  const bool down = near_left || near_right;
  Qt::Edges edges;
  if (near_left || (across && x < kCornerGrip)) edges |= Qt::LeftEdge;
  if (near_right || (across && x >= width() - kCornerGrip)) edges |= Qt::RightEdge;
  if (near_top || (down && y < kCornerGrip)) edges |= Qt::TopEdge;
  if (near_bottom || (down && y >= height() - kCornerGrip)) edges |= Qt::BottomEdge;
  return edges;
}

// Keeps at most one entry of this window on Qt's stack of override cursors: pushed when edges
// first appear, changed in place from edge to edge, popped when there are none. cursor_edges_ is
// the record of that entry, so each push gets exactly one pop.
void FramelessWindow::show_edge_cursor(Qt::Edges edges) {
  if (edges == cursor_edges_) return;
  const bool shown = cursor_edges_ != Qt::Edges();
  cursor_edges_ = edges;
  if (edges == Qt::Edges()) {
    if (shown) QGuiApplication::restoreOverrideCursor();
  } else if (shown) {
    QGuiApplication::changeOverrideCursor(edge_cursor(edges));
  } else {
    QGuiApplication::setOverrideCursor(edge_cursor(edges));
  }
}

// The native window need not exist yet in the constructor, so the filter goes on when the window
// is shown. Showing it again with the same handle installs nothing.
void FramelessWindow::showEvent(QShowEvent* event) {
  // The window's own events come before its controls': a press at an edge
  // resizes even where a control reaches the edge, and the pointer changes
  // over controls that do not track it.
  if (resizable_ && windowHandle() != nullptr && windowHandle() != watched_window_) {
    if (watched_window_) watched_window_->removeEventFilter(this);
    watched_window_ = windowHandle();
    watched_window_->installEventFilter(this);
  }
  QWidget::showEvent(event);
}

bool FramelessWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched != watched_window_) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    // A true result stops the event here, before the window's widgets see it.
    case QEvent::MouseButtonRelease: return edge_event(static_cast<QMouseEvent*>(event));
    case QEvent::Leave:
    // Once the pointer has left or the window is hidden, no move may come to take the cursor away.
    case QEvent::Hide: show_edge_cursor({}); break;
    default: break;
  }
  return false;
}

// Works in two states. While resizing_ is set, each mouse event either changes the geometry or
// ends the resize, and none goes further. Otherwise moves only update the cursor, and a left press
// at an edge starts a resize.
bool FramelessWindow::edge_event(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (resizing_ != Qt::Edges()) {
    // A move without the left button ends the resize too, in case the release went elsewhere.
    if (event->type() == QEvent::MouseButtonRelease || !(event->buttons() & Qt::LeftButton)) {
      resizing_ = {};
      show_edge_cursor(edges_at(at));
      return true;
    }
    // Each edge moves with the pointer as far as the smallest size lets it.
    const QPoint moved = event->globalPosition().toPoint() - resize_from_;
    // Worked out from the geometry at the press, not the present one, so a pointer that went past
    // the smallest size and comes back finds the edge where it left it.
    QRect box = resize_start_;
    // QRect's right is left + width - 1, hence the ones. With left 100, right 499 and a minimum
    // width of 300, the left edge stops at 499 + 1 - 300 = 200, which leaves exactly 300. The
    // opposite edge stays put.
    if (resizing_.testFlag(Qt::LeftEdge))
      box.setLeft(std::min(box.left() + moved.x(), box.right() + 1 - minimumWidth()));
    if (resizing_.testFlag(Qt::RightEdge))
      box.setRight(std::max(box.right() + moved.x(), box.left() + minimumWidth() - 1));
    if (resizing_.testFlag(Qt::TopEdge))
      box.setTop(std::min(box.top() + moved.y(), box.bottom() + 1 - minimumHeight()));
    if (resizing_.testFlag(Qt::BottomEdge))
      box.setBottom(std::max(box.bottom() + moved.y(), box.top() + minimumHeight() - 1));
    setGeometry(box);
    return true;
  }
  const Qt::Edges edges = edges_at(at);
  if (event->type() == QEvent::MouseMove) {
    // With a button held the cursor stays as it is, so a drag that began inside does not change it
    // on crossing an edge.
    if (event->buttons() == Qt::NoButton) show_edge_cursor(edges);
    return false;
  }
  if (event->type() != QEvent::MouseButtonPress || event->button() != Qt::LeftButton || edges == Qt::Edges())
    return false;
  // The window system resizes where it can (and must, on Wayland); else the
  // window follows the pointer itself.
  if (windowHandle() == nullptr || !windowHandle()->startSystemResize(edges)) {
    resizing_ = edges;
    resize_from_ = event->globalPosition().toPoint();
    resize_start_ = geometry();
  }
  // Taken whoever does the resizing, so that a control under the edge is not pressed as well.
  return true;
}

// Only arms the drag; the window does not move until mouseMoveEvent sees the pointer move with the
// button held.
void FramelessWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || event->position().y() >= drag_strip_height_) {
    QWidget::mousePressEvent(event);
    return;
  }
  event->accept();
  pressed_ = true;
  // With the window at (400, 290), a press at (500, 300) stores (100, 10). A pointer later at
  // (520, 310) then puts the window at (420, 300).
  grab_offset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void FramelessWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!resizable_ || event->button() != Qt::LeftButton || event->position().y() >= drag_strip_height_) {
    // QWidget's handler passes a double-click on to mousePressEvent, so in the strip of a
    // fixed-size window the second click can start a drag like the first.
    QWidget::mouseDoubleClickEvent(event);
    return;
  }
  event->accept();
  pressed_ = dragging_ = false;
  if (isMaximized())
    showNormal();
  else
    showMaximized();
}

void FramelessWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The layout runs before the signal, so listeners find the controls in place. The signal goes
  // out even when no layout is set.
  if (lay_out_) lay_out_(size());
  emit laid_out();
}

void FramelessWindow::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) pressed_ = dragging_ = false;
  if (!pressed_) {
    QWidget::mouseMoveEvent(event);
    return;
  }
  event->accept();
  if (!dragging_) {
    // The window manager moves the window where it can (and must, on
    // Wayland). Asked only once the pointer moves with the button held: asked
    // on a bare click, it may start a move after the release and follow the
    // pointer with no button held.
    if (windowHandle() != nullptr && windowHandle()->startSystemMove()) {
      // The window system has the pointer from here on and may keep the release, so the press is
      // forgotten now.
      pressed_ = false;
      return;
    }
    // Remembers the refusal, so that the rest of this drag does not ask the window system again.
    dragging_ = true;
  }
  move(event->globalPosition().toPoint() - grab_offset_);
}

void FramelessWindow::mouseReleaseEvent(QMouseEvent* event) {
  // Any release ends a drag, whatever button it names: when a popup closing
  // took the press, the release that reaches this window may name none.
  if (pressed_) {
    pressed_ = dragging_ = false;
    event->accept();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void FramelessWindow::changeEvent(QEvent* event) {
  // After the window loses activation, the release may go to another window and never arrive here.
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) pressed_ = dragging_ = false;
  QWidget::changeEvent(event);
}

Panel::Panel(std::optional<Rgb> background, QWidget* parent) : QWidget(parent) {
  // Without auto-fill a child widget paints no background, so its parent shows through.
  if (!background.has_value()) return;
  set_designer_window(*this, *background);
  setAutoFillBackground(true);
}

FlatButton::FlatButton(const QString& text, DesignerFaces faces, QWidget* parent)
    : QAbstractButton(parent), faces_(faces) {
  setText(text);
  set_designer_text(*this, Rgb{255, 255, 255});
  // Makes Qt repaint when the pointer enters or leaves; face_colour reads underMouse only when
  // asked.
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  setFont(ui_font(12));
  setFocusPolicy(Qt::NoFocus);
}

FaceColours FlatButton::faces() const {
  return {in_theme(faces_.normal, Paint::Face), in_theme(faces_.hover, Paint::Face),
          in_theme(faces_.pressed, Paint::Face)};
}

QColor FlatButton::face_colour() const {
  // Pressed is tested before hover because the pointer is normally over a button held down.
  if (isDown()) return in_theme(faces_.pressed, Paint::Face);
  if (underMouse()) return in_theme(faces_.hover, Paint::Face);
  return in_theme(faces_.normal, Paint::Face);
}

void FlatButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QColor face = face_colour();
  if (!isEnabled()) face = face.lighter(130);
  painter.fillRect(rect(), face);
  painter.setPen(palette().color(QPalette::ButtonText));
  painter.setFont(font());
  painter.drawText(rect(), Qt::AlignCenter, text());
  if (hasFocus()) draw_focus(painter, rect(), Qt::white);
}

void FlatButton::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Shows the pressed look briefly and clicks when it ends, so clicked arrives a moment after
    // this handler returns. Space is left to the base class.
    animateClick();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

TransparentLabel::TransparentLabel(const QString& text, Rgb text_colour, QWidget* parent) : QLabel(parent) {
  // By default QLabel guesses the format, and text that looks like markup would be rendered as
  // rich text.
  setTextFormat(Qt::PlainText);
  setText(text);
  set_designer_text(*this, text_colour);
  setFont(ui_font(12));
}

// The attribute means the opposite of the argument. While it is set, mouse events go to whatever
// lies beneath the label.
void TransparentLabel::set_takes_mouse_input(bool takes) { setAttribute(Qt::WA_TransparentForMouseEvents, !takes); }

void TransparentLabel::set_halo(Rgb halo) {
  halo_ = halo;
  update();
}

QColor TransparentLabel::halo() const { return halo_ ? in_theme(*halo_, Paint::Face) : QColor(Qt::transparent); }

void TransparentLabel::paintEvent(QPaintEvent* event) {
  if (!halo_.has_value() || text().isEmpty()) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.setFont(font());
  const QRect area = contentsRect();
  // This path replaces QLabel's own painting, so the label's alignment and word wrap have to be
  // passed on by hand.
  const int flags = static_cast<int>(alignment()) | (wordWrap() ? Qt::TextWordWrap : 0);
  // The outline is the text drawn eight times, one pixel off in each direction, before the real
  // text goes on top.
  painter.setPen(halo());
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy)
      if (dx != 0 || dy != 0) painter.drawText(area.translated(dx, dy), flags, text());
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(area, flags, text());
}

ClickableLabel::ClickableLabel(const QString& text, QColor background, QWidget* parent)
    : QLabel(parent), background_(background) {
  setTextFormat(Qt::PlainText);
  setText(text);
  setAlignment(Qt::AlignCenter);
  setFont(ui_font(12));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);  // Enter presses it
}

void ClickableLabel::set_tab_style(int style) {
  // Read before style_ changes, and the event is sent after, so a screen reader that asks on
  // hearing it gets the new state.
  const bool was_selected = style_ == kSelectedTabStyle;
  style_ = style;
  update();
  // Screen readers keep a tab's state until told it changed.
  if (was_selected != (style == kSelectedTabStyle)) {
    QAccessible::State changed;
    // In this event the flag names which state changed, not its new value, so it is set for
    // deselection too.
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
  }
}

void ClickableLabel::set_tab_colour(QColor colour) {
  colour_ = colour;
  update();
}

void ClickableLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QLabel::mousePressEvent(event);
    return;
  }
  // An accepted press does not go up to the parent, where a tab lying in the top strip would start
  // a window drag.
  event->accept();
  emit left_pressed();
}

void ClickableLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), background_);
  // The selected tab wears a broad ring in the tab colour lined inside with
  // the opposite shade: the dark ring holds 4:1 or more against every tab
  // colour, and the light lining lifts it off the dark green and olive tabs.
  // Painted lines only, not bold text: a bold face would be a second CJK font
  // file to open before the first paint.
  const bool selected = style_ == kSelectedTabStyle;
  constexpr int kRing = 3;
  if (selected) {
    const QColor lining = colour_.lightness() < 128 ? QColor(Qt::white) : QColor(Qt::black);
    const QRect inner = rect().adjusted(kRing, kRing, -kRing, -kRing);
    // Three nested fills make the ring: tab colour over all, lining from 3 pixels in, background
    // from 4. A 60 x 24 tab keeps 52 x 16 of background.
    painter.fillRect(rect(), colour_);
    painter.fillRect(inner, lining);
    painter.fillRect(inner.adjusted(1, 1, -1, -1), background_);
  }
  painter.setPen(colour_);
  painter.drawText(rect(), Qt::AlignCenter, text());
  // The focus frame has the ring's colour, so on a selected tab it moves inside the ring to be
  // seen.
  if (hasFocus()) draw_focus(painter, selected ? rect().adjusted(kRing, kRing, -kRing, -kRing) : rect(), colour_);
}

ShapeFrame::ShapeFrame(Rgb line, std::optional<Rgb> fill, QWidget* parent)
    : QWidget(parent), line_(line), fill_(fill) {}

void ShapeFrame::set_line_colour(Rgb colour) {
  line_ = colour;
  update();
}

QColor ShapeFrame::line_colour() const { return in_theme(line_, Paint::Line); }
QColor ShapeFrame::fill_colour() const { return fill_ ? in_theme(*fill_, Paint::Face) : QColor(Qt::transparent); }

void ShapeFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (fill_.has_value()) painter.fillRect(rect(), fill_colour());
  painter.setPen(line_colour());
  painter.setBrush(Qt::NoBrush);
  // One pixel short on the far sides, or the right and bottom lines would fall outside the widget
  // and be clipped.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

PictureButton::PictureButton(Symbol symbol, QWidget* parent) : QAbstractButton(parent), symbol_(symbol) {
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
}

void PictureButton::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    animateClick();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

void PictureButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (hasFocus()) draw_focus(painter, rect(), Qt::white);
  const bool hover = underMouse() || isDown();
  if (symbol_ == Symbol::Close) {
    if (isDown())
      painter.fillRect(rect(), QColor(241, 112, 122));
    else if (hover)
      painter.fillRect(rect(), QColor(232, 17, 35));
  } else if (hover) {
    painter.fillRect(rect(), QColor(255, 255, 255, 70));
  }

  // The pen width scales with the grid below: a 36-pixel button has a factor of 1.5 and strokes 3
  // pixels wide. The background fills come before the scaling, since rect() is in widget pixels.
  QPen pen(Qt::white);
  pen.setWidthF(2.0);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  // Drawn on a 24-pixel grid, scaled to the button's size.
  painter.scale(width() / 24.0, height() / 24.0);
  switch (symbol_) {
    case Symbol::Menu:
      for (const qreal y : {7.0, 12.0, 17.0}) painter.drawLine(QPointF(6, y), QPointF(18, y));
      break;
    case Symbol::Minimise: painter.drawLine(QPointF(6, 15), QPointF(18, 15)); break;
    case Symbol::Close:
      painter.drawLine(QPointF(7, 7), QPointF(17, 17));
      painter.drawLine(QPointF(17, 7), QPointF(7, 17));
      break;
  }
}

}  // namespace lirova::ui::qt
