// The media player over Qt Multimedia, built as a loadable module.
#include <QAudio>
#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QObject>
#include <algorithm>
#include <utility>

#include "ui/qt/media_backend.h"

namespace lirova::ui::qt {
namespace {

class QtMediaBackend final : public QObject, public MediaBackend {
 public:
  QtMediaBackend(QObject* parent, Events events)
      : QObject(parent), events_(std::move(events)), player_(new QMediaPlayer(this)), audio_(new QAudioOutput(this)) {
    player_->setAudioOutput(audio_);
    follow_player();
    connect(devices_, &QMediaDevices::audioOutputsChanged, this, [this] { check_output(); });
  }

  // The player's reports, while it is the one in use.
  void follow_player() {
    // Connections carry this object as context: QObject drops them before it
    // deletes the player, so a player winding down reports to nobody.
    connect(player_, &QMediaPlayer::playbackStateChanged, this, [this] { call(events_.playback_changed); });
    connect(player_, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString& text) {
      if (error != QMediaPlayer::NoError && events_.failed) events_.failed(failure(error), text);
    });
    connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
      if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferingMedia ||
          status == QMediaPlayer::BufferedMedia)
        got_data_ = true;
      if (status == QMediaPlayer::InvalidMedia && events_.failed)
        events_.failed(failure(player_->error()), player_->errorString());
      if (status == QMediaPlayer::EndOfMedia) call(events_.ended);
    });
    connect(player_, &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
      if (events_.position_changed) events_.position_changed(ms);
    });
    connect(player_, &QMediaPlayer::durationChanged, this, [this](qint64 ms) {
      if (events_.duration_changed) events_.duration_changed(ms);
    });
    connect(player_, &QMediaPlayer::seekableChanged, this, [this] { call(events_.seekable_changed); });
  }

  void set_source(const QUrl& url) override {
    // A stream that failed can go on reporting errors from the pipeline
    // after the next address is set, which would fail that one: a fresh
    // player takes it.
    if (player_->error() != QMediaPlayer::NoError) renew_player();
    got_data_ = false;
    player_->setSource(url);
  }
  void play() override {
    // Play goes to the device in use now (the default after one went away).
    if (audio_->device().isNull() || !listed(audio_->device())) audio_->setDevice(QMediaDevices::defaultAudioOutput());
    player_->play();
  }
  void pause() override { player_->pause(); }
  void stop() override { player_->stop(); }
  void set_position(qint64 ms) override { player_->setPosition(ms); }
  qint64 position() const override { return player_->position(); }
  bool is_seekable() const override { return player_->isSeekable(); }
  QString error_text() const override { return player_->errorString(); }
  void set_muted(bool muted) override { audio_->setMuted(muted); }

  Playback playback() const override {
    switch (player_->playbackState()) {
      case QMediaPlayer::PlayingState: return Playback::Playing;
      case QMediaPlayer::PausedState: return Playback::Paused;
      case QMediaPlayer::StoppedState: break;
    }
    return Playback::Stopped;
  }

  void set_volume_percent(int percent) override {
    const float linear = QAudio::convertVolume(static_cast<float>(percent) / 100.0f, QAudio::LogarithmicVolumeScale,
                                               QAudio::LinearVolumeScale);
    audio_->setVolume(linear);
  }

  // A second QMediaPlayer prerolled beside the one playing stalls the one
  // playing under PulseAudio (0.7 s to over 3 s, growing, in the gap
  // benchmark): nothing is readied here, and the next song starts on demand.
  void prepare_next(const QUrl&) override {}
  bool take_prepared(const QUrl&) override { return false; }

 private:
  void renew_player() {
    QMediaPlayer* old = player_;
    QObject::disconnect(old, nullptr, this, nullptr);
    old->setAudioOutput(nullptr);
    old->stop();
    old->deleteLater();  // it may be reporting right now
    player_ = new QMediaPlayer(this);
    player_->setAudioOutput(audio_);
    follow_player();
  }

  // GStreamer reports nearly every failure as a resource error, a page that is
  // no audio as well; what tells an address that gave nothing is that no data
  // came before the error.
  MediaFailure failure(QMediaPlayer::Error error) const {
    const bool address_error = error == QMediaPlayer::ResourceError || error == QMediaPlayer::NetworkError ||
                               error == QMediaPlayer::AccessDeniedError;
    return address_error && !got_data_ ? MediaFailure::Address : MediaFailure::Other;
  }
  static bool listed(const QAudioDevice& device) {
    const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs();
    return std::any_of(outputs.begin(), outputs.end(), [&](const QAudioDevice& d) { return d.id() == device.id(); });
  }
  // The device in use is no longer listed: its song stops there.
  void check_output() {
    const QAudioDevice device = audio_->device();
    if (device.isNull() || listed(device)) return;
    call(events_.output_lost);  // the engine pauses first
    audio_->setDevice(QMediaDevices::defaultAudioOutput());
  }
  static void call(const std::function<void()>& event) {
    if (event) event();
  }

  Events events_;
  QMediaPlayer* player_;
  QAudioOutput* audio_;
  QMediaDevices* devices_ = new QMediaDevices(this);
  bool got_data_ = false;  // since the source was set
};

}  // namespace
}  // namespace lirova::ui::qt

extern "C" Q_DECL_EXPORT lirova::ui::qt::MediaBackend* lirova_make_media_backend(
    QObject* parent, lirova::ui::qt::MediaBackend::Events events) {
  return new lirova::ui::qt::QtMediaBackend(parent, std::move(events));
}
