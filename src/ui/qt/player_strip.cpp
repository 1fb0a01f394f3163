/*
 * Draws and runs the strip of playback controls over a media engine that it owns. Seeking, volume
 * and mute go straight to the engine, while play, previous and next leave as signals for others to
 * act on; the engine's own signals come back through the show_ methods, which bring the widgets in
 * line with it. Lyrics take a longer path: a pooled thread parses them and posts the result to the
 * strip's thread, where a request number drops late ones. Widgets are placed by hand in lay_out,
 * which must run again whenever the size, the free span or the sleep timer's text changes.
 */
#include "ui/qt/player_strip.h"

#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QShortcut>
#include <QSlider>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "ui/qt/plain_text.h"
#include "ui/qt/qt_text.h"
#include "ui/theme.h"

namespace lirova::ui::qt {
namespace {

constexpr int kSeekStepMs = 5000;  // Left and Right on the focused seek slider
// Sizes in logical pixels. The strip's buttons are squares of these sides, and lay_out adds them
// up to find each place.
constexpr int kSmallButton = 20;
constexpr int kPlayButton = 26;
constexpr int kTimeWidth = 34;
constexpr int kVolumeButton = 22;
const QColor kOpenButtonFace(64, 64, 78);

// Whole seconds, rounded down, and no hours: 65,999 ms gives 01:05 and 3,725,000 ms gives 62:05. A
// negative time shows as 00:00.
QString clock_text(qint64 ms) {
  const qint64 seconds = ms < 0 ? 0 : ms / 1000;
  return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// A tool button that Enter clicks too: Space belongs to play and pause.
class StripButton : public QToolButton {
 public:
  using QToolButton::QToolButton;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      animateClick();
      return;
    }
    QToolButton::keyPressEvent(event);
  }
};

// A new name is reported to screen readers; the same one again would be read again.
void rename(QWidget& widget, const QString& name) {
  if (widget.accessibleName() != name) widget.setAccessibleName(name);
}

// The tip doubles as the accessible name. A caller that passes an empty one must set the name
// itself, as the constructor does for the sleep timer and show_mode does for the mode button.
QToolButton* tool_button(QWidget* parent, const QString& name, const QString& tip) {
  auto* button = new StripButton(parent);
  button->setObjectName(name);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::TabFocus);  // reached by Tab; a click leaves the focus where it was
  button->setIconSize(QSize(16, 16));
  set_plain_tool_tip(*button, tip);
  button->setAccessibleName(tip);
  return button;
}

// show_state keeps the last glyph drawn on the play button as an int of this type.
enum class Glyph { Play, Pause, Previous, Next, ListOrder, RepeatOne, Shuffle, Lyrics, Volume, Muted, Warning };

// The transport icons are drawn rather than taken from the style: the style's
// bitmaps go through the image-format plugins, which cost start-up time.
QPixmap glyph_pixmap(Glyph glyph, const QColor& ink) {
  // Twice the shown size at least, and as dense as the densest screen.
  const int side = 18 * std::max(2, static_cast<int>(std::ceil(qGuiApp->devicePixelRatio())));
  // At a pixel ratio of 1 or 2 the side is 36 pixels, at 2.5 it is 54; the icon scales it down to
  // the button's icon size.
  QPixmap canvas(side, side);
  // A new pixmap's contents are undefined until it is filled.
  canvas.fill(Qt::transparent);
  QPainter painter(&canvas);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(side / 18.0, side / 18.0);  // drawn on an 18 × 18 grid
  painter.setPen(Qt::NoPen);
  painter.setBrush(ink);
  const QPen line(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);

  // Besides drawing the body, this leaves the painter with a round-capped pen and no brush, which
  // the waves or the cross drawn after it rely on.
  const auto speaker = [&] {
    QPainterPath body;
    body.moveTo(2, 6.5);
    body.lineTo(5, 6.5);
    body.lineTo(9, 3);
    body.lineTo(9, 15);
    body.lineTo(5, 11.5);
    body.lineTo(2, 11.5);
    body.closeSubpath();
    painter.drawPath(body);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap));
  };
  // The base lies dx to the left of the tip, so a positive dx points right: tip (16.5, 5) with dx
  // 3 puts the base corners at (13.5, 2.5) and (13.5, 7.5). It leaves the painter without a pen,
  // so lines must be drawn before it or set their pen again.
  const auto arrow_head = [&](QPointF tip, qreal dx) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    painter.drawPolygon(QPolygonF({tip, QPointF(tip.x() - dx, tip.y() - 2.5), QPointF(tip.x() - dx, tip.y() + 2.5)}));
  };
  switch (glyph) {
    case Glyph::Play: painter.drawPolygon(QPolygonF({QPointF(5, 3), QPointF(15, 9), QPointF(5, 15)})); break;
    case Glyph::Pause:
      painter.drawRect(QRectF(4.5, 3.5, 3.5, 11));
      painter.drawRect(QRectF(10, 3.5, 3.5, 11));
      break;
    case Glyph::Previous:
      painter.drawRect(QRectF(3, 4, 2, 10));
      painter.drawPolygon(QPolygonF({QPointF(15, 4), QPointF(6, 9), QPointF(15, 14)}));
      break;
    case Glyph::Next:
      painter.drawRect(QRectF(13, 4, 2, 10));
      painter.drawPolygon(QPolygonF({QPointF(3, 4), QPointF(12, 9), QPointF(3, 14)}));
      break;
    case Glyph::ListOrder:
      painter.setPen(line);
      for (const qreal y : {4.5, 9.0, 13.5}) painter.drawLine(QPointF(2.5, y), QPointF(10.5, y));
      painter.drawLine(QPointF(14, 4), QPointF(14, 12));
      arrow_head(QPointF(14, 15.5), -3.5);  // pointing down
      break;
    case Glyph::RepeatOne:
    case Glyph::Shuffle:
      painter.setPen(line);
      painter.setBrush(Qt::NoBrush);
      if (glyph == Glyph::RepeatOne) {
        painter.drawRoundedRect(QRectF(2.5, 4.5, 13, 9), 3, 3);
        arrow_head(QPointF(12.5, 4.5), 3);
        // Text is drawn with the pen, which arrow_head has just switched off.
        painter.setPen(ink);
        QFont digit = painter.font();
        digit.setPixelSize(7);
        digit.setBold(true);
        painter.setFont(digit);
        painter.drawText(QRectF(2.5, 4.5, 13, 9), Qt::AlignCenter, QStringLiteral("1"));
      } else {
        QPainterPath a;
        a.moveTo(2, 5);
        a.cubicTo(8, 5, 8, 13, 14, 13);
        QPainterPath b;
        b.moveTo(2, 13);
        b.cubicTo(8, 13, 8, 5, 14, 5);
        painter.drawPath(a);
        painter.drawPath(b);
        arrow_head(QPointF(16.5, 5), 3);
        arrow_head(QPointF(16.5, 13), 3);
      }
      break;
    case Glyph::Lyrics: {
      painter.setPen(line);
      painter.drawLine(QPointF(2.5, 5), QPointF(11, 5));
      painter.drawLine(QPointF(2.5, 9), QPointF(9, 9));
      painter.drawLine(QPointF(2.5, 13), QPointF(7, 13));
      painter.drawLine(QPointF(14.5, 3.5), QPointF(14.5, 12.5));
      painter.setPen(Qt::NoPen);
      painter.drawEllipse(QPointF(12.8, 13), 2.3, 2);
      break;
    }
    case Glyph::Volume:
      speaker();
      // Qt counts arc angles in sixteenths of a degree from three o'clock: starting at -60 and
      // spanning 120 degrees, the wave opens to the right, centred on the horizontal.
      painter.drawArc(QRectF(6.5, 6, 6, 6), -60 * 16, 120 * 16);
      painter.drawArc(QRectF(5, 3.5, 11, 11), -60 * 16, 120 * 16);
      break;
    case Glyph::Muted:
      speaker();
      painter.drawLine(QPointF(11.5, 6.5), QPointF(16, 11.5));
      painter.drawLine(QPointF(16, 6.5), QPointF(11.5, 11.5));
      break;
    // The colours are fixed, so the ink has no effect and the dimmed copy looks the same. That
    // does no harm on the play button, which stays enabled in the Error state.
    case Glyph::Warning: {
      painter.setBrush(QColor(240, 180, 0));
      painter.drawPolygon(QPolygonF({QPointF(9, 1.5), QPointF(17, 16), QPointF(1, 16)}));
      painter.setBrush(QColor(30, 30, 30));
      painter.drawRect(QRectF(8.1, 6, 1.8, 5.5));
      painter.drawEllipse(QPointF(9, 13.5), 1.1, 1.1);
      break;
    }
  }
  // The painter has to let go of the pixmap before it is handed out.
  painter.end();
  return canvas;
}

// Light ink on the dark strip: the style's own greying would leave a disabled
// button looking enabled, so the disabled look is drawn dimmed.
QIcon glyph_icon(Glyph glyph, const QColor& ink) {
  QIcon icon(glyph_pixmap(glyph, ink));
  QColor dimmed = ink;
  dimmed.setAlphaF(0.35f);
  icon.addPixmap(glyph_pixmap(glyph, dimmed), QIcon::Disabled);
  return icon;
}

QLabel* time_label(QWidget* parent, const QString& name) {
  auto* label = new QLabel(parent);
  set_plain_text(*label, clock_text(0));
  label->setObjectName(name);
  QFont small = label->font();
  // A size in pixels does not follow the screen's font scaling, and the label's place is a fixed
  // kTimeWidth wide.
  small.setPixelSize(11);
  label->setFont(small);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

// There is no default case, here and in the two functions below, so that a compiler warning about
// unhandled enumerators points here when a mode is added. List order takes the final return.
QString mode_tip(PlayMode mode) {
  switch (mode) {
    case PlayMode::RepeatOne: return QStringLiteral("单曲循环");
    case PlayMode::Shuffle: return QStringLiteral("随机播放");
    case PlayMode::ListOrder: break;
  }
  return QStringLiteral("顺序播放");
}

Glyph mode_glyph(PlayMode mode) {
  switch (mode) {
    case PlayMode::RepeatOne: return Glyph::RepeatOne;
    case PlayMode::Shuffle: return Glyph::Shuffle;
    case PlayMode::ListOrder: break;
  }
  return Glyph::ListOrder;
}

// Clicks go round in a circle: list order, repeat one, shuffle, then list order again.
PlayMode next_mode(PlayMode mode) {
  switch (mode) {
    case PlayMode::ListOrder: return PlayMode::RepeatOne;
    case PlayMode::RepeatOne: return PlayMode::Shuffle;
    case PlayMode::Shuffle: break;
  }
  return PlayMode::ListOrder;
}

}  // namespace

// Each parsed line names its text by index, so several lines can share one. A text is converted
// once and its QString shared: a chorus sung at three times costs one conversion and gives three
// entries in lines, which stays parallel to lyrics.lines. No widget is touched, so this can run on
// a worker thread.
ShownLyrics read_lyrics(const Text& lrc) {
  ShownLyrics shown{parse_lrc(lrc), {}};
  std::vector<QString> texts;
  texts.reserve(shown.lyrics.texts.size());
  for (const Text& text : shown.lyrics.texts) texts.push_back(to_qstring(text));
  shown.lines.reserve(shown.lyrics.lines.size());
  for (const LyricLine& line : shown.lyrics.lines) shown.lines.push_back(texts[line.text]);
  return shown;
}

// Shared by the strip and its lyrics readers, so it lives on while a reader still holds it. The
// strip pointer may be read or used only with the mutex held, and it is null once the strip is
// being destroyed.
struct PlayerStrip::LyricsMailbox {
  std::mutex mutex;
  PlayerStrip* strip = nullptr;
};

PlayerStrip::PlayerStrip(QWidget* parent)
    : QWidget(parent), engine_(new MediaEngine(this)), lyrics_mailbox_(std::make_shared<LyricsMailbox>()) {
  lyrics_mailbox_->strip = this;
  setAutoFillBackground(true);
  QPalette look = palette();
  const auto qcolor = [](Rgb c) { return QColor(c.red, c.green, c.blue); };
  look.setColor(QPalette::Window, qcolor(painted::kStripFace));
  look.setColor(QPalette::WindowText, qcolor(painted::kStripText));
  look.setColor(QPalette::ButtonText, qcolor(painted::kStripText));
  setPalette(look);
  const QColor ink = look.color(QPalette::ButtonText);

  previous_button_ = tool_button(this, QStringLiteral("previous_button"), QStringLiteral("上一首"));
  previous_button_->setIcon(glyph_icon(Glyph::Previous, ink));
  play_button_ = tool_button(this, QStringLiteral("play_button"), QStringLiteral("播放"));
  play_button_->setIconSize(QSize(18, 18));
  next_button_ = tool_button(this, QStringLiteral("next_button"), QStringLiteral("下一首"));
  next_button_->setIcon(glyph_icon(Glyph::Next, ink));
  mode_button_ = tool_button(this, QStringLiteral("mode_button"), QString());
  lyrics_button_ = tool_button(this, QStringLiteral("lyrics_button"), QStringLiteral("歌词"));
  // Open, the button keeps the strip's dark face, sunk, with the glyph in the
  // colour of the line being sung: the style's own checked face is a light
  // grey that swallows the light glyph.
  QIcon lyrics_icon = glyph_icon(Glyph::Lyrics, ink);
  lyrics_icon.addPixmap(glyph_pixmap(Glyph::Lyrics, sung_line_colour()), QIcon::Normal, QIcon::On);
  lyrics_button_->setIcon(lyrics_icon);
  QPalette open_look = lyrics_button_->palette();
  open_look.setColor(QPalette::Button, kOpenButtonFace);
  lyrics_button_->setPalette(open_look);
  lyrics_button_->setCheckable(true);
  lyrics_button_->setEnabled(false);
  elapsed_ = time_label(this, QStringLiteral("elapsed_time"));
  elapsed_->setAccessibleName(QStringLiteral("已播放"));
  total_ = time_label(this, QStringLiteral("total_time"));
  total_->setAccessibleName(QStringLiteral("总时长"));
  seek_ = new QSlider(Qt::Horizontal, this);
  seek_->setObjectName(QStringLiteral("seek_slider"));
  seek_->setAccessibleName(QStringLiteral("播放进度"));
  // Playing moves the handle, not the value: a screen reader then hears the
  // user's own seeks, not one a second.
  seek_->setTracking(false);
  seek_->setFocusPolicy(Qt::StrongFocus);
  // With an empty range the handle cannot move until show_duration brings a length.
  seek_->setRange(0, 0);
  seek_->setSingleStep(kSeekStepMs);
  seek_->setPageStep(kSeekStepMs * 2);
  set_plain_tool_tip(*seek_, QStringLiteral("进度（←/→ 快退/快进 5 秒）"));
  volume_button_ = tool_button(this, QStringLiteral("volume_button"), QStringLiteral("音量"));
  volume_button_->setIcon(glyph_icon(Glyph::Volume, ink));
  sleep_timer_button_ = tool_button(this, QStringLiteral("sleep_timer_button"), QString());
  // Its text counts down; the name stays, so that it is not read out each second.
  sleep_timer_button_->setAccessibleName(QStringLiteral("定时暂停"));
  sleep_timer_button_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  QFont small = sleep_timer_button_->font();
  small.setPixelSize(11);
  sleep_timer_button_->setFont(small);
  sleep_timer_button_->hide();

  // The volume's popup: the mute switch over a vertical slider.
  volume_popup_ = new QFrame(this, Qt::Popup);
  volume_popup_->setObjectName(QStringLiteral("volume_popup"));
  volume_popup_->setFrameShape(QFrame::StyledPanel);
  // A popup is a window of its own and does not inherit its parent's palette, so the dark look is
  // handed to it.
  volume_popup_->setPalette(look);
  volume_popup_->setAutoFillBackground(true);
  mute_button_ = tool_button(volume_popup_, QStringLiteral("mute_button"), QStringLiteral("静音"));
  mute_button_->setCheckable(true);
  mute_button_->setIcon(glyph_icon(Glyph::Volume, ink));
  volume_ = new QSlider(Qt::Vertical, volume_popup_);
  volume_->setObjectName(QStringLiteral("volume_slider"));
  volume_->setAccessibleName(QStringLiteral("音量"));
  volume_->setRange(0, 100);
  // Set before valueChanged is connected below, so that taking over the engine's volume does not
  // send it back.
  volume_->setValue(engine_->volume_percent());
  volume_->setFixedHeight(90);
  set_plain_tool_tip(*volume_, QStringLiteral("音量"));
  auto* popup_layout = new QVBoxLayout(volume_popup_);
  popup_layout->setContentsMargins(3, 3, 3, 3);
  popup_layout->addWidget(volume_, 0, Qt::AlignHCenter);
  popup_layout->addWidget(mute_button_, 0, Qt::AlignHCenter);

  connect(play_button_, &QToolButton::clicked, this, &PlayerStrip::play_pause_requested);
  connect(previous_button_, &QToolButton::clicked, this, &PlayerStrip::previous_requested);
  connect(next_button_, &QToolButton::clicked, this, &PlayerStrip::next_requested);
  connect(mode_button_, &QToolButton::clicked, this, [this] { set_mode(next_mode(mode_)); });
  // Clicks are not the only way here: closing the panel unchecks the button, and this handler then
  // hides the panel. The check stays on across songs without lyrics, hence the second condition.
  connect(lyrics_button_, &QToolButton::toggled, this, [this](bool open) {
    if (lyrics_panel_) lyrics_panel_->setVisible(open && lyrics_button_->isEnabled());
  });
  connect(volume_button_, &QToolButton::clicked, this, &PlayerStrip::toggle_volume_popup);
  // The desktop lyrics sit in the lyrics button's context menu, so that the
  // strip gains no control of its own for them.
  lyrics_button_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(lyrics_button_, &QToolButton::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("lyrics_menu"));
    QAction* desktop = menu.addAction(QStringLiteral("桌面歌词"));
    desktop->setObjectName(QStringLiteral("desktop_lyrics"));
    desktop->setCheckable(true);
    // Checked before toggled is connected: opening the menu on a shown lyrics window must not
    // count as the user switching it on.
    desktop->setChecked(desktop_lyrics_shown_);
    connect(desktop, &QAction::toggled, this, &PlayerStrip::desktop_lyrics_toggled);
    QAction* unlock = menu.addAction(QStringLiteral("解锁桌面歌词"));
    unlock->setObjectName(QStringLiteral("unlock_desktop_lyrics"));
    unlock->setEnabled(desktop_lyrics_shown_ && desktop_lyrics_locked_);
    connect(unlock, &QAction::triggered, this, &PlayerStrip::desktop_lyrics_unlock_requested);
    // exec returns when the menu has closed, so the menu can live on the stack and is built anew,
    // with the current state, at each opening.
    menu.exec(lyrics_button_->mapToGlobal(at));
  });
  connect(sleep_timer_button_, &QToolButton::clicked, this, &PlayerStrip::sleep_timer_requested);
  // A drag writes the time under the handle as it moves; the engine is asked to seek once, when
  // the handle is let go.
  connect(seek_, &QSlider::sliderMoved, this, [this](int value) { elapsed_->setText(clock_text(value)); });
  connect(seek_, &QSlider::sliderReleased, this, [this] { engine_->set_position(seek_->sliderPosition()); });
  // A click on the groove or a key step: the slider position is already moved.
  connect(seek_, &QSlider::actionTriggered, this, [this](int action) {
    // SliderMove is what a drag reports at each move, and a drag seeks on release instead.
    if (action != QAbstractSlider::SliderMove) engine_->set_position(seek_->sliderPosition());
  });
  // The engine's answer comes back through show_volume, where setting the value already shown
  // signals nothing, so the round ends there.
  connect(volume_, &QSlider::valueChanged, engine_, &MediaEngine::set_volume_percent);
  connect(mute_button_, &QToolButton::toggled, this, [this](bool is_muted) {
    const QColor ink_now = palette().color(QPalette::ButtonText);
    mute_button_->setIcon(glyph_icon(is_muted ? Glyph::Muted : Glyph::Volume, ink_now));
    volume_button_->setIcon(glyph_icon(is_muted ? Glyph::Muted : Glyph::Volume, ink_now));
    engine_->set_muted(is_muted);
  });
  connect(engine_, &MediaEngine::volume_changed, this, &PlayerStrip::show_volume);
  connect(engine_, &MediaEngine::song_changed, this, &PlayerStrip::show_song);
  connect(engine_, &MediaEngine::state_changed, this, &PlayerStrip::show_state);
  connect(engine_, &MediaEngine::seekable_changed, this, &PlayerStrip::show_state);
  connect(engine_, &MediaEngine::position_changed, this, &PlayerStrip::show_position);
  connect(engine_, &MediaEngine::duration_changed, this, &PlayerStrip::show_duration);

  setTabOrder(previous_button_, play_button_);
  setTabOrder(play_button_, next_button_);
  setTabOrder(next_button_, mode_button_);
  setTabOrder(mode_button_, lyrics_button_);
  setTabOrder(lyrics_button_, seek_);
  setTabOrder(seek_, volume_button_);

  // The play and mode buttons have no icon until show_state and show_mode draw one, so these calls
  // finish the construction rather than just refresh it.
  show_mode();
  set_neighbours(false, false);
  show_state();
  lay_out();
}

// The engine's events call into this strip: it goes first. A lyrics reader
// still at work finds the mailbox empty; what it handed in already goes with
// this object's posted events.
PlayerStrip::~PlayerStrip() {
  {
    // Waits for a reader that has already found the pointer set, so that it can finish posting to
    // a strip that still exists.
    const std::lock_guard<std::mutex> lock(lyrics_mailbox_->mutex);
    lyrics_mailbox_->strip = nullptr;
  }
  // Deleted here, while the strip's members are still alive; left to the base class's clean-up of
  // children, the engine would go after them.
  delete engine_;
}

// A new song: its lyrics are read on a worker thread and show once they are
// ready, unless another song has begun by then.
void PlayerStrip::show_song() {
  lyric_index_ = -2;  // differs from any line, so the first position shows one
  // The old song's lines must not answer to the new song's positions while the reader is at work.
  lyrics_ = ShownLyrics();
  // Until the lyrics are read, the button and panel stay as for lyrics that
  // have lines, so that they do not flicker from song to song.
  const Text& lrc = engine_->song().lyrics;
  const bool may_have_lyrics = !lrc.empty();
  lyrics_button_->setEnabled(may_have_lyrics);
  if (lyrics_panel_) {
    lyrics_panel_->set_lyrics({}, lyrics_heading());
    lyrics_panel_->setVisible(may_have_lyrics && lyrics_button_->isChecked());
  }
  read_lyrics_in_background(lrc);
  show_state();
}

// Runs on state and seekable changes and for each new song, so it must be harmless to repeat: the
// icon is redrawn and the name set only when they differ.
void PlayerStrip::show_state() {
  const MediaEngine::State state = engine_->state();
  // With nothing playing, ▶ starts the list when there is one to start.
  play_button_->setEnabled(state != MediaEngine::State::NoMedia || has_next_);
  seek_->setEnabled(engine_->can_seek());
  const QColor ink = palette().color(QPalette::ButtonText);
  const auto show_glyph = [&](Glyph glyph) {
    // An icon costs two painted pixmaps, so it is kept while both glyph and ink are the ones last
    // drawn.
    if (play_glyph_shown_ == static_cast<int>(glyph) && play_ink_shown_ == ink.rgb()) return;
    play_glyph_shown_ = static_cast<int>(glyph);
    play_ink_shown_ = ink.rgb();
    play_button_->setIcon(glyph_icon(glyph, ink));
  };
  switch (state) {
    case MediaEngine::State::Playing:
      show_glyph(Glyph::Pause);
      set_plain_tool_tip(*play_button_, QStringLiteral("暂停"));
      rename(*play_button_, QStringLiteral("暂停"));
      break;
    case MediaEngine::State::Error:
      show_glyph(Glyph::Warning);
      // The error may quote the song server's own words.
      set_plain_tool_tip(*play_button_, QStringLiteral("无法播放：%1\n点击重试").arg(engine_->error_text()));
      rename(*play_button_, QStringLiteral("重试播放"));
      // The dashes stand until show_position and show_duration write times again.
      elapsed_->setText(QStringLiteral("--:--"));
      total_->setText(QStringLiteral("--:--"));
      seek_->setValue(0);
      seek_->setSliderPosition(0);
      break;
    default:
      show_glyph(Glyph::Play);
      set_plain_tool_tip(*play_button_, QStringLiteral("播放"));
      rename(*play_button_, QStringLiteral("播放"));
      break;
  }
}

void PlayerStrip::show_position(qint64 ms) {
  // While the user holds the handle, playback must not pull it away. With tracking off, this moves
  // the handle and leaves the slider's value alone.
  if (!seek_->isSliderDown()) seek_->setSliderPosition(static_cast<int>(ms));
  elapsed_->setText(clock_text(ms));
  show_lyric(ms);
}

void PlayerStrip::show_duration(qint64 ms) {
  // The slider counts milliseconds in an int, which reaches 2,147,483,647, a little under 25 days.
  seek_->setRange(0, static_cast<int>(ms));
  // The range puts the handle back on the value, which playing leaves behind.
  if (!seek_->isSliderDown()) seek_->setSliderPosition(static_cast<int>(engine_->position_ms()));
  total_->setText(clock_text(ms));
}

void PlayerStrip::show_volume() {
  volume_->setValue(engine_->volume_percent());
  mute_button_->setChecked(engine_->muted());
}

// Called at every position report but acts only when the line changes, so lyric_changed fires once
// per line and not once per tick. Setting lyric_index_ to -2 beforehand forces the next call
// through.
void PlayerStrip::show_lyric(qint64 ms) {
  const int index = current_lyric_line(lyrics_.lyrics, ms);
  if (index == lyric_index_) return;
  // Stored before anything else is told: current_lyric, used just below and open to listeners of
  // lyric_changed, reads it.
  lyric_index_ = index;
  if (lyric_line_) set_plain_text(*lyric_line_, current_lyric());
  if (lyrics_panel_) lyrics_panel_->set_current(index);
  emit lyric_changed();
}

// Empty for -1 (no line reached yet), for -2 (nothing shown yet for these lyrics) and for an index
// past the last line.
QString PlayerStrip::current_lyric() const {
  if (lyric_index_ < 0 || lyric_index_ >= static_cast<int>(lyrics_.lines.size())) return QString();
  return lyrics_.lines[static_cast<std::size_t>(lyric_index_)];
}

// At -1 the next line is the first one, index 0. At -2 there is no answer yet, and on the last
// line, say index 3 of 4, next is 4 and the result is empty.
QString PlayerStrip::next_lyric() const {
  const std::size_t next = lyric_index_ < 0 ? 0 : static_cast<std::size_t>(lyric_index_) + 1;
  if (lyric_index_ < -1 || next >= lyrics_.lines.size()) return QString();
  return lyrics_.lines[next];
}

// Only remembered: the lyrics button's menu reads both when it is next opened.
void PlayerStrip::show_desktop_lyrics_state(bool shown, bool locked) {
  desktop_lyrics_shown_ = shown;
  desktop_lyrics_locked_ = locked;
}

QString PlayerStrip::lyrics_heading() const {
  const QString title = to_qstring(engine_->song().title);
  const QString singer = to_qstring(engine_->song().singer);
  return singer.isEmpty() ? title : title + QStringLiteral(" - ") + singer;
}

// Lyrics are bounded, but reading them still costs a peer's worth of text:
// it happens on a pooled thread, and the result comes back through the
// event queue. Only the latest request's result is taken.
void PlayerStrip::read_lyrics_in_background(const Text& lrc) {
  // Counted up before the check for empty lyrics, so that a song without any also outdates a
  // reader still busy with the song before.
  const int request = ++lyrics_request_;
  if (lrc.empty()) return;
  // The reader gets its own copy of the text and a share in the mailbox, never the strip itself,
  // since both the song and the strip may be gone before it runs.
  QThreadPool::globalInstance()->start([mailbox = lyrics_mailbox_, lrc, request] {
    auto shown = std::make_shared<ShownLyrics>(read_lyrics(lrc));
    // Taken only after the parsing, so that the destructor, which needs the same mutex, never
    // waits for a whole text to be read.
    const std::lock_guard<std::mutex> lock(mailbox->mutex);
    PlayerStrip* strip = mailbox->strip;
    if (strip == nullptr) return;
    // Posted with the lock still held: the strip cannot be destroyed between the null check and
    // this call. The queued connection runs take_lyrics on the strip's own thread, where widgets
    // may be touched.
    QMetaObject::invokeMethod(
        strip, [strip, request, shown] { strip->take_lyrics(request, std::move(*shown)); }, Qt::QueuedConnection);
  });
}

void PlayerStrip::take_lyrics(int request, ShownLyrics lyrics) {
  // If song A asked as request 4 and song B as request 5, A's result arrives with 4 while
  // lyrics_request_ is 5, and is dropped.
  if (request != lyrics_request_) return;  // read for a song that is gone
  lyrics_ = std::move(lyrics);
  const bool has_lyrics = !lyrics_.lines.empty();
  lyrics_button_->setEnabled(has_lyrics);
  if (lyrics_panel_) {
    lyrics_panel_->set_lyrics(lyrics_.lines, lyrics_heading());
    lyrics_panel_->setVisible(has_lyrics && lyrics_button_->isChecked());
  }
  // Positions reported during the reading may have set an index against the empty lyrics; were the
  // new one equal, show_lyric would return early and show nothing.
  lyric_index_ = -2;
  // Shown at once from the engine's position, so that a paused song gets its line without waiting
  // for the next report.
  show_lyric(engine_->state() == MediaEngine::State::Error ? 0 : engine_->position_ms());
}

// Redraws in any case but signals only a real change, so a listener that sets the same mode again
// starts no loop.
void PlayerStrip::set_mode(PlayMode mode) {
  const bool changed = mode != mode_;
  mode_ = mode;
  show_mode();
  if (changed) emit mode_changed(mode);
}

void PlayerStrip::show_mode() {
  mode_button_->setIcon(glyph_icon(mode_glyph(mode_), palette().color(QPalette::ButtonText)));
  set_plain_tool_tip(*mode_button_, QStringLiteral("播放模式：%1（点击切换）").arg(mode_tip(mode_)));
  rename(*mode_button_, QStringLiteral("播放模式：%1").arg(mode_tip(mode_)));
}

void PlayerStrip::set_neighbours(bool has_previous, bool has_next) {
  const bool changed = has_previous != has_previous_ || has_next != has_next_;
  has_previous_ = has_previous;
  has_next_ = has_next;
  previous_button_->setEnabled(has_previous);
  next_button_->setEnabled(has_next);
  // The same rule as in show_state, repeated because has_next_ can change without a change of
  // state; the two must stay alike.
  play_button_->setEnabled(engine_->state() != MediaEngine::State::NoMedia || has_next);
  if (changed) emit neighbours_changed();
}

void PlayerStrip::set_free_span(int left, int right) {
  free_left_ = left;
  free_right_ = right;
  lay_out();
}

void PlayerStrip::set_lyric_line(QLabel* line) {
  lyric_line_ = line;
  // The label takes the present line now, since show_lyric would not write to it before the line
  // changes.
  if (lyric_line_) set_plain_text(*lyric_line_, current_lyric());
}

void PlayerStrip::set_status_line(QWidget* line) {
  status_line_ = line;
  // The full width is noted once, on handing over, so the line must have it by then. lay_out
  // narrows from this figure and not from the current width, which would shrink further at each
  // call.
  if (status_line_) status_line_width_ = status_line_->width();
}

// An empty text means no timer. One with a colon, such as 04:59, is a countdown; any other means
// the pause comes when the song ends.
void PlayerStrip::show_sleep_timer(const QString& left) {
  if (left.isEmpty()) {
    sleep_timer_button_->hide();
  } else {
    sleep_timer_button_->setText(QStringLiteral("定时 ") + left);
    set_plain_tool_tip(*sleep_timer_button_, left.contains(QLatin1Char(':'))
                                                 ? QStringLiteral("定时暂停：%1 后暂停（点击更改或取消）").arg(left)
                                                 : QStringLiteral("定时暂停：本曲播完后暂停（点击更改或取消）"));
    sleep_timer_button_->show();
  }
  // The button's width follows its text, so each change needs a new layout, and hiding it gives
  // the status line its room back.
  lay_out();
}

QLabel* PlayerStrip::lyric_line() const { return lyric_line_.data(); }

LyricsPanel* PlayerStrip::lyrics_panel() const { return lyrics_panel_.data(); }

void PlayerStrip::set_lyrics_panel(LyricsPanel* panel) {
  lyrics_panel_ = panel;
  if (!lyrics_panel_) return;
  lyrics_panel_->hide();
  // Unchecking the button triggers its toggled handler, which hides the panel, so button and panel
  // stay in step.
  connect(lyrics_panel_, &LyricsPanel::closed, this, [this] { lyrics_button_->setChecked(false); });
}

// The same order as the setTabOrder calls in the constructor. The sleep timer button is not part
// of it.
QList<QWidget*> PlayerStrip::focus_chain() const {
  return {previous_button_, play_button_, next_button_, mode_button_, lyrics_button_, seek_, volume_button_};
}

void PlayerStrip::toggle_volume_popup() {
  if (volume_popup_->isVisible()) {
    volume_popup_->hide();
    return;
  }
  // The size must be settled first, as the position is worked out from it.
  volume_popup_->adjustSize();
  const QPoint corner = volume_button_->mapToGlobal(QPoint(volume_button_->width(), 0));
  // The popup stands on the button with their right edges in line. For a button 22 wide at (500,
  // 700) and a popup of 30 × 120, the corner is (522, 700) and the popup goes to (492, 580).
  volume_popup_->move(corner.x() - volume_popup_->width(), corner.y() - volume_popup_->height());
  volume_popup_->show();
  // The arrow keys then change the volume straight away.
  volume_->setFocus(Qt::PopupFocusReason);
}

// Fixed places: the strip is small and its free span is known.
void PlayerStrip::lay_out() {
  const int top = (height() - kSmallButton) / 2;
  const bool span = free_right_ > free_left_;
  // The slider ends 2 pixels before the free span. Without a span (right not beyond left) it runs
  // on to just short of the volume button: in a strip 600 wide it ends at 572, with the button at
  // 577.
  const int left_end = span ? free_left_ - 2 : width() - kVolumeButton - 6;
  int x = 2;
  // Centres a square of side w in the strip's height and moves x past it with a gap of 1. From x =
  // 2, the five buttons start at 2, 23, 50, 71 and 92, leaving x at 113 for the times.
  const auto put = [&](QWidget* widget, int w) {
    widget->setGeometry(x, (height() - w) / 2, w, w);
    x += w + 1;
  };
  put(previous_button_, kSmallButton);
  put(play_button_, kPlayButton);
  put(next_button_, kSmallButton);
  put(mode_button_, kSmallButton);
  put(lyrics_button_, kSmallButton);
  const int half = height() / 2;
  elapsed_->setGeometry(x, 1, kTimeWidth, half - 1);
  total_->setGeometry(x, half, kTimeWidth, half - 1);
  x += kTimeWidth + 2;
  // With the times at 113, the slider starts at 149. The floor of 10 keeps its width positive when
  // the strip is too narrow.
  seek_->setGeometry(x, top, std::max(10, left_end - x), kSmallButton);
  volume_button_->setGeometry(width() - kVolumeButton - 1, (height() - kVolumeButton) / 2, kVolumeButton,
                              kVolumeButton);
  // The sleep timer, while one runs, takes the right end of the status
  // line's span; the line is narrowed to keep clear of it.
  int timer_width = 0;
  // isHidden asks whether the button itself was hidden. isVisible would also be false while the
  // strip is not yet on screen, and the timer would get no place.
  if (!sleep_timer_button_->isHidden()) {
    timer_width = sleep_timer_button_->fontMetrics().horizontalAdvance(sleep_timer_button_->text()) + 10;
    const int right = span ? free_right_ : volume_button_->x();
    sleep_timer_button_->setGeometry(right - timer_width - 1, top, timer_width, kSmallButton);
  }
  if (status_line_ && status_line_width_ > 0) {
    const int width_now = std::max(0, status_line_width_ - (timer_width > 0 ? timer_width + 4 : 0));
    if (status_line_->width() != width_now) status_line_->resize(width_now, status_line_->height());
  }
}

void PlayerStrip::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  lay_out();
}

}  // namespace lirova::ui::qt
