#include "ui/qt/player_strip.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLibrary>
#include <QSlider>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>
#include <QtDebug>
#include <cstdlib>

#include "ui/qt/media_backend.h"

namespace lirova::ui::qt {
namespace {

constexpr int kInitialVolumePercent = 80;

QString clock_text(qint64 ms) {
  const qint64 seconds = ms < 0 ? 0 : ms / 1000;
  return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QToolButton* tool_button(QWidget* parent, const QString& name) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  button->setIconSize(QSize(18, 18));
  button->setFixedSize(28, 28);
  return button;
}

enum class Glyph { Play, Pause, Volume, Muted, Warning };

// The transport icons are drawn rather than taken from the style: the style's
// bitmaps go through the image-format plugins, which cost start-up time.
QPixmap glyph_pixmap(Glyph glyph, const QColor& ink) {
  constexpr int kSide = 36;  // twice the shown size, sharp on dense screens
  QPixmap canvas(kSide, kSide);
  canvas.fill(Qt::transparent);
  QPainter painter(&canvas);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(kSide / 18.0, kSide / 18.0);  // drawn on an 18 × 18 grid
  painter.setPen(Qt::NoPen);
  painter.setBrush(ink);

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
  switch (glyph) {
    case Glyph::Play:
      painter.drawPolygon(QPolygonF({QPointF(5, 3), QPointF(15, 9), QPointF(5, 15)}));
      break;
    case Glyph::Pause:
      painter.drawRect(QRectF(4.5, 3.5, 3.5, 11));
      painter.drawRect(QRectF(10, 3.5, 3.5, 11));
      break;
    case Glyph::Volume:
      speaker();
      painter.drawArc(QRectF(6.5, 6, 6, 6), -60 * 16, 120 * 16);
      painter.drawArc(QRectF(5, 3.5, 11, 11), -60 * 16, 120 * 16);
      break;
    case Glyph::Muted:
      speaker();
      painter.drawLine(QPointF(11.5, 6.5), QPointF(16, 11.5));
      painter.drawLine(QPointF(16, 6.5), QPointF(11.5, 11.5));
      break;
    case Glyph::Warning: {
      painter.setBrush(QColor(240, 180, 0));
      painter.drawPolygon(QPolygonF({QPointF(9, 1.5), QPointF(17, 16), QPointF(1, 16)}));
      painter.setBrush(QColor(30, 30, 30));
      painter.drawRect(QRectF(8.1, 6, 1.8, 5.5));
      painter.drawEllipse(QPointF(9, 13.5), 1.1, 1.1);
      break;
    }
  }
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
  auto* label = new QLabel(clock_text(0), parent);
  label->setObjectName(name);
  label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("000:00")));
  label->setAlignment(Qt::AlignCenter);
  return label;
}

// The media module: where an install puts it (<bin>/../lib/lirova), next to
// the executable, then where the build put it.
MakeMediaBackend media_module_entry() {
  static const MakeMediaBackend entry = [] () -> MakeMediaBackend {
    const QString file_name = QStringLiteral(LIROVA_MEDIA_MODULE_NAME);
    const QDir program_dir(QCoreApplication::applicationDirPath());
    QStringList candidates{program_dir.filePath(QStringLiteral("../lib/lirova/") + file_name),
                           program_dir.filePath(file_name), QStringLiteral(LIROVA_MEDIA_MODULE_PATH)};
    for (const QString& path : candidates) {
      if (!QFileInfo::exists(path)) continue;
      QLibrary module(path);
      if (auto found = reinterpret_cast<MakeMediaBackend>(module.resolve(kMakeMediaBackendSymbol))) return found;
      qWarning("media module %s: %s", qUtf8Printable(path), qUtf8Printable(module.errorString()));
    }
    return nullptr;
  }();
  return entry;
}

}  // namespace

void route_playback_through_proxy(const std::string& proxy) {
  if (proxy.empty()) return;
  ::setenv("http_proxy", proxy.c_str(), 1);
  ::setenv("https_proxy", proxy.c_str(), 1);
}

PlayerStrip::PlayerStrip(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  QPalette look = palette();
  look.setColor(QPalette::Window, QColor(40, 40, 48));
  look.setColor(QPalette::WindowText, QColor(230, 230, 230));
  look.setColor(QPalette::ButtonText, QColor(230, 230, 230));
  setPalette(look);

  play_button_ = tool_button(this, QStringLiteral("play_button"));
  elapsed_ = time_label(this, QStringLiteral("elapsed_time"));
  seek_ = new QSlider(Qt::Horizontal, this);
  seek_->setObjectName(QStringLiteral("seek_slider"));
  seek_->setFocusPolicy(Qt::NoFocus);
  seek_->setRange(0, 0);
  total_ = time_label(this, QStringLiteral("total_time"));
  mute_button_ = tool_button(this, QStringLiteral("mute_button"));
  mute_button_->setCheckable(true);
  mute_button_->setIcon(glyph_icon(Glyph::Volume, look.color(QPalette::ButtonText)));
  mute_button_->setToolTip(QStringLiteral("静音"));
  volume_ = new QSlider(Qt::Horizontal, this);
  volume_->setObjectName(QStringLiteral("volume_slider"));
  volume_->setFocusPolicy(Qt::NoFocus);
  volume_->setRange(0, 100);
  volume_->setValue(kInitialVolumePercent);
  volume_->setFixedWidth(80);
  volume_->setToolTip(QStringLiteral("音量"));

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(2, 2, 6, 2);
  layout->setSpacing(4);
  layout->addWidget(play_button_);
  layout->addWidget(elapsed_);
  layout->addWidget(seek_, 1);
  layout->addWidget(total_);
  layout->addWidget(mute_button_);
  layout->addWidget(volume_);

  connect(play_button_, &QToolButton::clicked, this, &PlayerStrip::play_or_pause);
  connect(seek_, &QSlider::sliderMoved, this, [this](int value) { elapsed_->setText(clock_text(value)); });
  connect(seek_, &QSlider::sliderReleased, this, [this] {
    if (player_ != nullptr) player_->set_position(seek_->value());
  });
  // A click on the groove or a key step: the slider position is already moved.
  connect(seek_, &QSlider::actionTriggered, this, [this](int action) {
    if (action != QAbstractSlider::SliderMove && player_ != nullptr) player_->set_position(seek_->sliderPosition());
  });
  connect(volume_, &QSlider::valueChanged, this, &PlayerStrip::apply_volume);
  connect(mute_button_, &QToolButton::toggled, this, [this](bool muted) {
    mute_button_->setIcon(glyph_icon(muted ? Glyph::Muted : Glyph::Volume, palette().color(QPalette::ButtonText)));
    if (player_ != nullptr) player_->set_muted(muted);
  });

  set_state(State::NoMedia);
}

// Its events call into this strip: it goes first.
PlayerStrip::~PlayerStrip() { delete player_; }

qint64 PlayerStrip::position_ms() const { return player_ != nullptr ? player_->position() : 0; }

bool PlayerStrip::make_player() {
  const MakeMediaBackend make = media_module_entry();
  if (make == nullptr) return false;
  MediaBackend::Events events;
  events.playback_changed = [this] { show_playback_state(); };
  // A failed stream reports an error, often several times, while the
  // playback state still says Playing; the first report decides.
  events.failed = [this](const QString& text) { show_error(text); };
  events.position_changed = [this](qint64 ms) { show_position(ms); };
  events.duration_changed = [this](qint64 ms) { show_duration(ms); };
  events.seekable_changed = [this] { set_state(state_); };
  player_ = make(this, std::move(events));
  if (player_ == nullptr) return false;
  player_->set_muted(mute_button_->isChecked());
  apply_volume();
  return true;
}

void PlayerStrip::set_url(const QUrl& url) {
  url_ = url;
  error_text_.clear();
  state_ = State::Stopped;
  show_position(0);
  show_duration(0);
  if (player_ == nullptr && !make_player()) {
    show_error(QString());  // no media stack to be had: the address cannot play
    return;
  }
  player_->set_source(url);
  if (!url.isEmpty()) player_->play();
  show_playback_state();
}

void PlayerStrip::play_or_pause() {
  if (player_ == nullptr || url_.isEmpty()) return;
  switch (state_) {
    case State::Playing:
      player_->pause();
      break;
    case State::Error:
      set_url(url_);  // try the address again from the start
      return;
    default:
      player_->play();
      break;
  }
  show_playback_state();
}

void PlayerStrip::show_playback_state() {
  if (state_ == State::Error) return;  // kept until a new address or a retry
  if (player_ == nullptr || url_.isEmpty()) {
    set_state(State::NoMedia);
    return;
  }
  switch (player_->playback()) {
    case MediaBackend::Playback::Playing:
      set_state(State::Playing);
      break;
    case MediaBackend::Playback::Paused:
      set_state(State::Paused);
      break;
    case MediaBackend::Playback::Stopped:
      set_state(State::Stopped);
      break;
  }
}

void PlayerStrip::show_error(const QString& text) {
  if (state_ == State::Error) return;
  error_text_ = text.isEmpty() ? QStringLiteral("无法播放此地址") : text;
  set_state(State::Error);
  if (player_ != nullptr) player_->stop();
}

void PlayerStrip::set_state(State state) {
  const bool changed = state != state_;
  state_ = state;

  const bool has_media = state != State::NoMedia;
  play_button_->setEnabled(has_media);
  seek_->setEnabled(state != State::Error && state != State::NoMedia && player_ != nullptr && player_->is_seekable());
  switch (state) {
    case State::Playing:
      play_button_->setIcon(glyph_icon(Glyph::Pause, palette().color(QPalette::ButtonText)));
      play_button_->setToolTip(QStringLiteral("暂停"));
      break;
    case State::Error:
      play_button_->setIcon(glyph_icon(Glyph::Warning, palette().color(QPalette::ButtonText)));
      play_button_->setToolTip(QStringLiteral("无法播放：%1\n点击重试").arg(error_text_));
      elapsed_->setText(QStringLiteral("无法播放"));
      total_->setText(QStringLiteral("--:--"));
      seek_->setValue(0);
      break;
    default:
      play_button_->setIcon(glyph_icon(Glyph::Play, palette().color(QPalette::ButtonText)));
      play_button_->setToolTip(QStringLiteral("播放"));
      break;
  }
  if (changed) emit state_changed(state);
}

void PlayerStrip::show_position(qint64 ms) {
  if (state_ == State::Error) return;
  if (!seek_->isSliderDown()) seek_->setValue(static_cast<int>(ms));
  elapsed_->setText(clock_text(ms));
}

void PlayerStrip::show_duration(qint64 ms) {
  if (state_ == State::Error) return;
  seek_->setRange(0, static_cast<int>(ms));
  total_->setText(clock_text(ms));
}

void PlayerStrip::apply_volume() {
  if (player_ != nullptr) player_->set_volume_percent(volume_->value());
}

}  // namespace lirova::ui::qt
