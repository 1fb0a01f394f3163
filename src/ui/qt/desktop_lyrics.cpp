/*
 * Paints one or two lyrics lines in a window of its own and lets the mouse move, resize and
 * configure it. Signals from the strip and its engine lead to follow_strip, which keeps the texts
 * in first_ and second_; paintEvent draws from those. Font size and line count determine the
 * height, so a change to either has to go through fit_height. placed_ says whether the window has
 * a position worth remembering, and state_changed tells the owner when to fetch state() again.
 */
#include "ui/qt/desktop_lyrics.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <algorithm>

#include "ui/qt/media_engine.h"
#include "ui/qt/player_strip.h"
#include "ui/qt/qt_text.h"

namespace lirova::ui::qt {
namespace {

constexpr int kDefaultWidth = 800;
constexpr int kMinWidth = 200;
constexpr int kPadding = 8;
constexpr int kResizeEdge = 10;  // pressing this near the right edge resizes
constexpr int kFontStep = 4;

// One entry of the colour menu: sung paints the first line, next the second, both as 0xRRGGBB.
struct Colours {
  const char* name;
  unsigned sung;
  unsigned next;
};
constexpr Colours kColours[] = {
    {"金色", 0xFFD24A, 0xFFFFFF}, {"天蓝", 0x5AC8FA, 0xFFFFFF}, {"翠绿", 0x4CD964, 0xFFFFFF},
    {"粉红", 0xFF7AB6, 0xFFFFFF}, {"白色", 0xFFFFFF, 0xC8C8C8},
};

QColor rgb(unsigned value) { return QColor::fromRgb(static_cast<QRgb>(value & 0xFFFFFF)); }

// Without a title the program's name stands in, even if a singer is known; without a singer the
// title has no dash after it.
QString song_heading(const Song& song) {
  const QString title = to_qstring(song.title);
  const QString singer = to_qstring(song.singer);
  if (title.isEmpty()) return QStringLiteral("Lirova");
  return singer.isEmpty() ? title : title + QStringLiteral(" - ") + singer;
}

}  // namespace

DesktopLyrics::DesktopLyrics(PlayerStrip& strip, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool), strip_(strip) {
  setObjectName(QStringLiteral("desktop_lyrics"));
  setWindowTitle(QStringLiteral("Lirova 桌面歌词"));
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  // Without tracking, moves arrive only while a button is held, and the cursor could not change
  // over the resize edge.
  setMouseTracking(true);
  setMinimumWidth(kMinWidth);
  // The height of 10 is provisional: fit_height sets 8 * 2 + 45 * 2 = 106 pixels for the initial
  // font of 30 and two lines.
  resize(kDefaultWidth, 10);
  fit_height();
  connect(&strip_, &PlayerStrip::lyric_changed, this, &DesktopLyrics::follow_strip);
  connect(&strip_.engine(), &MediaEngine::song_changed, this, &DesktopLyrics::follow_strip);
  // The signals report changes only, so a song already loaded is picked up here.
  follow_strip();
}

void DesktopLyrics::apply(const DesktopLyricsState& state) {
  font_pixels_ = std::clamp(state.font_pixels, DesktopLyricsState::kMinFontPixels, DesktopLyricsState::kMaxFontPixels);
  two_lines_ = state.two_lines;
  sung_rgb_ = state.sung_rgb & 0xFFFFFF;
  next_rgb_ = state.next_rgb & 0xFFFFFF;
  // A width of 0 or less means the default 800; 1 to 199 is raised to 200.
  resize(state.width > 0 ? std::max(kMinWidth, state.width) : kDefaultWidth, height());
  fit_height();
  placed_ = state.placed;
  if (placed_) move(state.left, state.top);
  if (state.locked != locked_) {
    locked_ = state.locked;
    setWindowFlag(Qt::WindowTransparentForInput, locked_);
  }
  follow_strip();
  // Comes last: the flag change above hides the window, and it should appear with its final size,
  // place and text.
  if (state.shown) set_shown(true);
}

DesktopLyricsState DesktopLyrics::state() const {
  DesktopLyricsState state;
  state.shown = isVisible();
  state.locked = locked_;
  state.placed = placed_;
  // An unplaced window reports 0, 0, so the spot it was centred at is not taken for the user's
  // choice.
  state.left = placed_ ? x() : 0;
  state.top = placed_ ? y() : 0;
  state.width = width();
  state.font_pixels = font_pixels_;
  state.two_lines = two_lines_;
  state.sung_rgb = sung_rgb_;
  state.next_rgb = next_rgb_;
  return state;
}

void DesktopLyrics::set_shown(bool shown) {
  if (shown == isVisible()) return;
  // Leaves placed_ false, so the window is centred anew at each showing until it is dragged or
  // apply places it.
  if (shown && !placed_) place_at_bottom_of_screen();
  setVisible(shown);
  emit state_changed();
}

// Qt makes the window anew for another input flag: it is shown again.
void DesktopLyrics::set_locked(bool locked) {
  if (locked == locked_) return;
  locked_ = locked;
  // Read before the flag changes, because that hides the window.
  const bool was_shown = isVisible();
  setWindowFlag(Qt::WindowTransparentForInput, locked_);
  // Once locked, the window gets no mouse events, so no leaveEvent could be relied on to clear
  // this.
  hovered_ = false;
  if (was_shown) show();
  update();
  emit state_changed();
}

void DesktopLyrics::follow_strip() {
  const QString current = strip_.current_lyric();
  QString first;
  QString second;
  if (strip_.lyrics().lines.empty() || current.isEmpty()) {
    // Before the first line, or a song without lyrics: the song's name,
    // then what comes first.
    first = song_heading(strip_.engine().song());
    second = strip_.lyrics().lines.empty() ? QString() : strip_.next_lyric();
  } else {
    first = current;
    second = strip_.next_lyric();
  }
  if (!two_lines_) second.clear();
  if (first == first_ && second == second_) return;
  first_ = first;
  second_ = second;
  update();
}

void DesktopLyrics::fit_height() {
  // One and a half times the font size, 45 for 30. paintEvent spaces its lines by the same
  // formula, and the two must agree.
  const int line = font_pixels_ * 3 / 2;
  setFixedHeight(kPadding * 2 + line * (two_lines_ ? 2 : 1));
}

void DesktopLyrics::place_at_bottom_of_screen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  // On a 1920 by 1040 area at the origin, an 800 by 106 window goes to x (1920 - 800) / 2 = 560
  // and y 1039 - 106 - 60 = 873, since bottom() is the last row inside.
  move(area.x() + (area.width() - width()) / 2, area.bottom() - height() - 60);
}

void DesktopLyrics::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (hovered_ && !locked_) {
    // Under the mouse it shows its extent, and the edge that resizes it.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 110));
    painter.drawRoundedRect(rect(), 8, 8);
    painter.setBrush(QColor(255, 255, 255, 90));
    painter.drawRect(QRect(width() - 4, height() / 3, 2, height() / 3));
  }
  QFont font = painter.font();
  font.setPixelSize(font_pixels_);
  font.setBold(true);
  const QFontMetrics metrics(font);
  const int line = font_pixels_ * 3 / 2;
  const int room = width() - kPadding * 2;
  const auto draw = [&](const QString& text, int top, unsigned colour) {
    if (text.isEmpty()) return;
    // Laid out as plain glyphs: nothing of the text is read as markup.
    const QString shown = metrics.elidedText(text, Qt::ElideRight, room);
    const int left = kPadding + std::max(0, (room - metrics.horizontalAdvance(shown)) / 2);
    QPainterPath path;
    path.addText(left, top + (line + metrics.ascent() - metrics.descent()) / 2, font, shown);
    // A dark outline keeps the line readable over any background.
    painter.setPen(
        QPen(QColor(0, 0, 0, 200), std::max(2.0, font_pixels_ / 10.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.setPen(Qt::NoPen);
    // Filled after the outline: the pen straddles the glyph's edge, and the fill covers its inner
    // half, which would otherwise thin the letters.
    painter.setBrush(rgb(colour));
    painter.drawPath(path);
  };
  draw(first_, kPadding, sung_rgb_);
  if (two_lines_) draw(second_, kPadding + line, next_rgb_);
}

void DesktopLyrics::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || locked_) return;
  press_at_ = event->position().toPoint();
  // In a window 800 wide, a press at x 790 or beyond resizes and one left of that drags, so the
  // two flags are never both set.
  resizing_ = press_at_.x() >= width() - kResizeEdge;
  dragging_ = !resizing_;
  press_width_ = width();
}

void DesktopLyrics::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (resizing_) {
    // Measured from the width at the press, as width() itself changes on the way: pressed at 795
    // of 800 and moved to 845, it becomes 800 + 50 = 850.
    resize(std::max(kMinWidth, press_width_ + at.x() - press_at_.x()), height());
  } else if (dragging_) {
    // The pointer's place on the screen less the press's place in the window gives the new top
    // left corner, so the point pressed stays under the pointer.
    move(event->globalPosition().toPoint() - press_at_);
    placed_ = true;
  } else {
    setCursor(at.x() >= width() - kResizeEdge ? Qt::SizeHorCursor : Qt::OpenHandCursor);
  }
}

void DesktopLyrics::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || (!dragging_ && !resizing_)) return;
  dragging_ = false;
  resizing_ = false;
  // Reported once at the release rather than at each move.
  emit state_changed();
}

void DesktopLyrics::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  // Shared by the look entries. The explicit update is needed because follow_strip repaints only
  // for new texts, and a new colour or size leaves them the same.
  const auto changed = [this] {
    fit_height();
    follow_strip();
    update();
    emit state_changed();
  };
  QAction* bigger = menu.addAction(QStringLiteral("字号放大"));
  bigger->setEnabled(font_pixels_ < DesktopLyricsState::kMaxFontPixels);
  connect(bigger, &QAction::triggered, this, [this, changed] {
    // Clamped because a step of 4 can overshoot the limit.
    font_pixels_ = std::min(DesktopLyricsState::kMaxFontPixels, font_pixels_ + kFontStep);
    changed();
  });
  QAction* smaller = menu.addAction(QStringLiteral("字号缩小"));
  smaller->setEnabled(font_pixels_ > DesktopLyricsState::kMinFontPixels);
  connect(smaller, &QAction::triggered, this, [this, changed] {
    font_pixels_ = std::max(DesktopLyricsState::kMinFontPixels, font_pixels_ - kFontStep);
    changed();
  });
  QMenu* colours = menu.addMenu(QStringLiteral("颜色"));
  auto* group = new QActionGroup(colours);
  for (const Colours& choice : kColours) {
    QAction* action = colours->addAction(QString::fromUtf8(choice.name));
    action->setCheckable(true);
    // Remembered colours that match no pair in the table leave every entry unchecked.
    action->setChecked(choice.sung == sung_rgb_ && choice.next == next_rgb_);
    group->addAction(action);
    connect(action, &QAction::triggered, this, [this, changed, choice] {
      sung_rgb_ = choice.sung;
      next_rgb_ = choice.next;
      changed();
    });
  }
  QAction* two = menu.addAction(QStringLiteral("双行显示"));
  two->setCheckable(true);
  // Set before toggled is connected, so opening the menu doesn't count as a change.
  two->setChecked(two_lines_);
  connect(two, &QAction::toggled, this, [this, changed](bool on) {
    two_lines_ = on;
    changed();
  });
  menu.addSeparator();
  // A locked window gets no right click, so this menu can only lock; unlocking has to come from
  // outside it.
  connect(menu.addAction(QStringLiteral("锁定（点击穿透）")), &QAction::triggered, this, [this] { set_locked(true); });
  connect(menu.addAction(QStringLiteral("关闭桌面歌词")), &QAction::triggered, this, [this] { set_shown(false); });
  menu.exec(event->globalPos());
}

void DesktopLyrics::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

void DesktopLyrics::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

}  // namespace lirova::ui::qt
