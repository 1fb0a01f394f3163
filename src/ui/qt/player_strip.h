// The media player strip: a player with transport controls of its own
// (play/pause, seek, elapsed and total time, volume). The player itself is
// loaded and made on the first address, so start-up does not pay for the
// media stack.
#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>
#include <string>

class QLabel;
class QSlider;
class QToolButton;

namespace lirova::ui::qt {

class MediaBackend;

// Playback goes through GStreamer, whose HTTP source takes its proxy from the
// http_proxy variable of the process: this sets it (and https_proxy) to the
// proxy setting. Nothing changes for an empty proxy. Call it before any
// other thread runs, as the environment is not thread-safe.
void route_playback_through_proxy(const std::string& proxy);

class PlayerStrip : public QWidget {
  Q_OBJECT
 public:
  enum class State { NoMedia, Playing, Paused, Stopped, Error };
  Q_ENUM(State)

  explicit PlayerStrip(QWidget* parent = nullptr);
  ~PlayerStrip() override;
  // Starts playback of the address, replacing whatever was playing.
  void set_url(const QUrl& url);

  State state() const { return state_; }
  qint64 position_ms() const;
  // Why the last address could not be played; empty unless state() is Error.
  QString error_text() const { return error_text_; }

 signals:
  void state_changed(lirova::ui::qt::PlayerStrip::State state);

 private:
  bool make_player();
  void play_or_pause();
  void show_playback_state();
  void show_error(const QString& text);
  void set_state(State state);
  void show_position(qint64 ms);
  void show_duration(qint64 ms);
  void apply_volume();

  QToolButton* play_button_ = nullptr;
  QLabel* elapsed_ = nullptr;
  QSlider* seek_ = nullptr;
  QLabel* total_ = nullptr;
  QToolButton* mute_button_ = nullptr;
  QSlider* volume_ = nullptr;

  MediaBackend* player_ = nullptr;
  QUrl url_;
  State state_ = State::NoMedia;
  QString error_text_;
};

}  // namespace lirova::ui::qt
