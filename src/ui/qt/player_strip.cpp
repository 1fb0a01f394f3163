#include "ui/qt/player_strip.h"

#include <QAudio>
#include <QAudioOutput>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QSlider>
#include <QStyle>
#include <QToolButton>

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

QLabel* time_label(QWidget* parent, const QString& name) {
  auto* label = new QLabel(clock_text(0), parent);
  label->setObjectName(name);
  label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("000:00")));
  label->setAlignment(Qt::AlignCenter);
  return label;
}

}  // namespace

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
  mute_button_->setIcon(style()->standardIcon(QStyle::SP_MediaVolume));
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
    if (player_ != nullptr) player_->setPosition(seek_->value());
  });
  // A click on the groove or a key step: the slider position is already moved.
  connect(seek_, &QSlider::actionTriggered, this, [this](int action) {
    if (action != QAbstractSlider::SliderMove && player_ != nullptr) player_->setPosition(seek_->sliderPosition());
  });
  connect(volume_, &QSlider::valueChanged, this, &PlayerStrip::apply_volume);
  connect(mute_button_, &QToolButton::toggled, this, [this](bool muted) {
    mute_button_->setIcon(style()->standardIcon(muted ? QStyle::SP_MediaVolumeMuted : QStyle::SP_MediaVolume));
    if (audio_ != nullptr) audio_->setMuted(muted);
  });

  set_state(State::NoMedia);
}

PlayerStrip::~PlayerStrip() = default;

qint64 PlayerStrip::position_ms() const { return player_ != nullptr ? player_->position() : 0; }

void PlayerStrip::make_player() {
  player_ = new QMediaPlayer(this);
  audio_ = new QAudioOutput(this);
  player_->setAudioOutput(audio_);
  audio_->setMuted(mute_button_->isChecked());
  apply_volume();

  connect(player_, &QMediaPlayer::playbackStateChanged, this, &PlayerStrip::show_playback_state);
  // A failed stream reports errorOccurred, often several times, while the
  // playback state still says Playing; the first report decides.
  connect(player_, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString& text) {
    if (error != QMediaPlayer::NoError) show_error(text);
  });
  connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
    if (status == QMediaPlayer::InvalidMedia) show_error(player_->errorString());
  });
  connect(player_, &QMediaPlayer::positionChanged, this, &PlayerStrip::show_position);
  connect(player_, &QMediaPlayer::durationChanged, this, &PlayerStrip::show_duration);
  connect(player_, &QMediaPlayer::seekableChanged, this, [this] { set_state(state_); });
}

void PlayerStrip::set_url(const QUrl& url) {
  if (player_ == nullptr) make_player();
  url_ = url;
  error_text_.clear();
  state_ = State::Stopped;
  show_position(0);
  show_duration(0);
  player_->setSource(url);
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
  switch (player_->playbackState()) {
    case QMediaPlayer::PlayingState:
      set_state(State::Playing);
      break;
    case QMediaPlayer::PausedState:
      set_state(State::Paused);
      break;
    case QMediaPlayer::StoppedState:
      set_state(State::Stopped);
      break;
  }
}

void PlayerStrip::show_error(const QString& text) {
  if (state_ == State::Error) return;
  error_text_ = text.isEmpty() ? QStringLiteral("无法播放此地址") : text;
  set_state(State::Error);
  player_->stop();
}

void PlayerStrip::set_state(State state) {
  const bool changed = state != state_;
  state_ = state;

  const bool has_media = state != State::NoMedia;
  play_button_->setEnabled(has_media);
  seek_->setEnabled(state != State::Error && state != State::NoMedia && player_ != nullptr && player_->isSeekable());
  switch (state) {
    case State::Playing:
      play_button_->setIcon(style()->standardIcon(QStyle::SP_MediaPause));
      play_button_->setToolTip(QStringLiteral("暂停"));
      break;
    case State::Error:
      play_button_->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
      play_button_->setToolTip(QStringLiteral("无法播放：%1\n点击重试").arg(error_text_));
      elapsed_->setText(QStringLiteral("无法播放"));
      total_->setText(QStringLiteral("--:--"));
      seek_->setValue(0);
      break;
    default:
      play_button_->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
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
  if (audio_ == nullptr) return;
  const float linear = QAudio::convertVolume(static_cast<float>(volume_->value()) / 100.0f,
                                             QAudio::LogarithmicVolumeScale, QAudio::LinearVolumeScale);
  audio_->setVolume(linear);
}

}  // namespace lirova::ui::qt
