// Playback of one song at a time: the media module is loaded and its player
// made on the first song, so that start-up does not pay for the media stack.
// No widgets: the strip shows what it reports, and the desktop's media
// controls read it.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <string>

#include "music/song.h"
#include "ui/qt/media_backend.h"

namespace lirova::ui::qt {

// Playback goes through GStreamer, whose HTTP source takes its proxy from the
// http_proxy variable of the process: this sets it (and https_proxy) to the
// proxy setting. Nothing changes for an empty proxy. Call it before any
// other thread runs, as the environment is not thread-safe. Programs Lirova
// starts get the variables as they were (outside_programs.h).
void route_playback_through_proxy(const std::string& proxy);

class MediaEngine : public QObject {
  Q_OBJECT
 public:
  enum class State { NoMedia, Playing, Paused, Stopped, Error };
  Q_ENUM(State)

  explicit MediaEngine(QObject* parent = nullptr);
  ~MediaEngine() override;

  // Tests play through a stand-in player instead of the media module's.
  void use_player_maker_for_tests(MakeMediaBackend make) { test_maker_ = make; }

  // Starts playback of the song, replacing whatever was playing; serial
  // comes back with started, ended and failed.
  void play(const Song& song, int serial);
  // As play, but the song waits paused at position_ms (once it can seek).
  void cue(const Song& song, int serial, qint64 position_ms);
  // Resumes; after a failure, tries the address again from the start.
  void resume();
  void pause();
  void toggle_pause();
  void stop();
  void seek_by(qint64 ms);
  void set_position(qint64 ms);
  // The song that follows the one loaded when it plays to its end, which the
  // player opens as the one loaded finishes, so that it follows without a
  // gap. Null: none; what was readied goes. Loading a song forgets it.
  void prepare_next(const Song* song);

  State state() const { return state_; }
  const Song& song() const { return song_; }
  int serial() const { return serial_; }
  const QUrl& url() const { return url_; }
  qint64 position_ms() const;
  qint64 duration_ms() const { return duration_ms_; }
  bool can_seek() const;
  // Why the last address could not be played; empty unless state() is Error.
  QString error_text() const { return error_text_; }

  int volume_percent() const { return volume_percent_; }
  void set_volume_percent(int percent);
  bool muted() const { return muted_; }
  void set_muted(bool muted);

 signals:
  void state_changed(lirova::ui::qt::MediaEngine::State state);
  void song_changed();
  void started(int serial);  // the song began to sound
  void ended(int serial);    // it played to its end
  void failed(int serial);   // it cannot be played
  void position_changed(qint64 ms);
  void duration_changed(qint64 ms);
  void seekable_changed();
  void seeked(qint64 ms);
  void volume_changed();  // volume or mute
  // The sound device in use went away and play paused.
  void output_lost();

 private:
  void load(const Song& song, int serial, bool start);
  // The user's words when the media module is missing; empty otherwise.
  QString make_player();
  void show_playback_state();
  void take_failure(MediaFailure failure, const QString& players_words);
  // The player's words, when given, go to the log beside the text kept.
  void fail(const QString& text, const QString& players_words = QString());
  void set_state(State state);
  void take_position(qint64 ms);
  void take_duration(qint64 ms);

  MediaBackend* player_ = nullptr;
  MakeMediaBackend test_maker_ = nullptr;
  Song song_;
  QUrl url_;
  int serial_ = 0;
  State state_ = State::NoMedia;
  QString error_text_;
  qint64 cued_position_ms_ = 0;  // where a cued song goes once it can seek
  qint64 duration_ms_ = 0;
  bool started_ = false;  // started has been sent for this song
  bool failed_ = false;
  QUrl next_url_;             // the song that follows; empty: none known
  bool next_opened_ = false;  // the player was handed next_url_ for this song
  int volume_percent_ = 80;
  bool muted_ = false;
};

}  // namespace lirova::ui::qt
