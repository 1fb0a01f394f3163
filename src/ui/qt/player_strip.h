// The media player strip: previous, play/pause and next, the play mode, the
// lyrics panel's button, elapsed and total time over a seek slider, and a
// volume button whose popup holds the mute switch and the volume slider. The
// status line lies over the middle of the strip, so the strip keeps its
// controls out of a span left free for it. The player itself is loaded and
// made on the first song, so start-up does not pay for the media stack.
#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "lyrics/lrc.h"
#include "ui/play_mode.h"
#include "ui/qt/media_backend.h"

class QLabel;
class QSlider;
class QToolButton;
class QFrame;
class QKeyEvent;
class QResizeEvent;

namespace lirova::ui::qt {

class MediaBackend;
class LyricsPanel;

struct StripTrack {
  QUrl url;
  QString title;
  QString singer;
  Text lrc;        // the song's LRC lyrics as they came; empty when it has none
  int serial = 0;  // handed back with started, ended and failed
};

// A song's lyrics read and made ready to show.
struct ShownLyrics {
  Lyrics lyrics;
  std::vector<QString> lines;  // the text of each of lyrics.lines; a line's stamps share one text
};

// Reads LRC text into lyrics to show; safe on any thread.
ShownLyrics read_lyrics(const Text& lrc);

// Playback goes through GStreamer, whose HTTP source takes its proxy from the
// http_proxy variable of the process: this sets it (and https_proxy) to the
// proxy setting. Nothing changes for an empty proxy. Call it before any
// other thread runs, as the environment is not thread-safe. Programs Lirova
// starts get the variables as they were (outside_programs.h).
void route_playback_through_proxy(const std::string& proxy);

class PlayerStrip : public QWidget {
  Q_OBJECT
 public:
  enum class State { NoMedia, Playing, Paused, Stopped, Error };
  Q_ENUM(State)

  explicit PlayerStrip(QWidget* parent = nullptr);
  ~PlayerStrip() override;

  // Starts playback of the track, replacing whatever was playing. Its lyrics
  // are read on a worker thread and show once they are ready, unless another
  // track has begun by then.
  void play_track(const StripTrack& track);
  // The same for a bare address.
  void set_url(const QUrl& url);

  // Transport, for the keyboard and the desktop's media controls.
  void play();
  void pause();
  void toggle_pause();
  void stop();
  void seek_by(qint64 ms);
  void set_position(qint64 ms);

  State state() const { return state_; }
  const StripTrack& track() const { return track_; }
  qint64 position_ms() const;
  qint64 duration_ms() const { return duration_ms_; }
  bool can_seek() const;
  // Why the last address could not be played; empty unless state() is Error.
  QString error_text() const { return error_text_; }

  PlayMode mode() const { return mode_; }
  void set_mode(PlayMode mode);
  int volume_percent() const;
  void set_volume_percent(int percent);
  bool muted() const;
  void set_muted(bool muted);
  bool has_previous() const { return has_previous_; }
  bool has_next() const { return has_next_; }
  void set_neighbours(bool has_previous, bool has_next);

  // Keeps the strip's controls out of [left, right) in its own coordinates,
  // where the status line lies.
  void set_free_span(int left, int right);
  // The label that shows the lyrics line being sung; owned by the window.
  void set_lyric_line(QLabel* line);
  // The lyrics panel, placed by the window; hidden until the lyrics button opens it.
  void set_lyrics_panel(LyricsPanel* panel);
  QLabel* lyric_line() const;
  LyricsPanel* lyrics_panel() const;
  QString current_lyric() const;
  // The lyrics of the track, once read; none before.
  const ShownLyrics& lyrics() const { return lyrics_; }
  // The strip's controls in Tab order.
  QList<QWidget*> focus_chain() const;

 signals:
  void state_changed(lirova::ui::qt::PlayerStrip::State state);
  void started(int serial);  // the track began to sound
  void ended(int serial);    // it played to its end
  void failed(int serial);   // it cannot be played
  void next_requested();
  void previous_requested();
  void track_changed();
  void duration_changed(qint64 ms);
  void seeked(qint64 ms);
  void volume_changed();  // volume or mute
  void mode_changed(lirova::ui::PlayMode mode);
  void neighbours_changed();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The user's words when the media module is missing; empty otherwise.
  QString make_player();
  void play_or_pause();
  void show_playback_state();
  void show_failure(MediaFailure failure, const QString& players_words);
  // The player's words, when given, go to the log beside the text shown.
  void show_error(const QString& text, const QString& players_words = QString());
  void set_state(State state);
  void show_position(qint64 ms);
  void show_duration(qint64 ms);
  void apply_volume();
  void show_mode();
  void show_lyric(qint64 ms);
  void read_lyrics_in_background(const Text& lrc);
  void take_lyrics(int request, ShownLyrics lyrics);
  QString lyrics_heading() const;
  void lay_out();
  void toggle_volume_popup();

  QToolButton* previous_button_ = nullptr;
  QToolButton* play_button_ = nullptr;
  QToolButton* next_button_ = nullptr;
  QToolButton* mode_button_ = nullptr;
  QToolButton* lyrics_button_ = nullptr;
  QLabel* elapsed_ = nullptr;
  QSlider* seek_ = nullptr;
  QLabel* total_ = nullptr;
  QToolButton* volume_button_ = nullptr;
  QFrame* volume_popup_ = nullptr;
  QToolButton* mute_button_ = nullptr;
  QSlider* volume_ = nullptr;
  QPointer<QLabel> lyric_line_;
  QPointer<LyricsPanel> lyrics_panel_;

  int free_left_ = 0;
  int free_right_ = 0;

  MediaBackend* player_ = nullptr;
  StripTrack track_;
  State state_ = State::NoMedia;
  QString error_text_;
  qint64 duration_ms_ = 0;
  bool started_ = false;  // started has been sent for this track
  bool failed_ = false;
  PlayMode mode_ = PlayMode::ListOrder;
  bool has_previous_ = false;
  bool has_next_ = false;
  int lyric_index_ = -1;
  ShownLyrics lyrics_;
  int lyrics_request_ = 0;  // the lyrics read for the latest track
  // Where lyrics readers hand in their work: this strip, until it goes.
  struct LyricsMailbox;
  std::shared_ptr<LyricsMailbox> lyrics_mailbox_;
};

// The whole lyrics of the song, following it: the line being sung is
// highlighted and kept in the middle.
class LyricsPanel : public QWidget {
  Q_OBJECT
 public:
  explicit LyricsPanel(QWidget* parent);
  void set_lyrics(const std::vector<QString>& lines, const QString& heading);
  void set_current(int index);
  int current() const { return current_; }
  int line_count() const { return static_cast<int>(lines_.size()); }
  QString line_text(int index) const;

 signals:
  void closed();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<QString> lines_;
  QString heading_;
  int current_ = -1;
  QToolButton* close_ = nullptr;
};

}  // namespace lirova::ui::qt
