// The media player strip: previous, play/pause and next, the play mode, the
// lyrics panel's button, elapsed and total time over a seek slider, and a
// volume button whose popup holds the mute switch and the volume slider. The
// status line lies over the middle of the strip, so the strip keeps its
// controls out of a span left free for it. It shows what its media engine
// reports; the engine does the playing.
#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "lyrics/lrc.h"
#include "music/play_mode.h"
#include "ui/qt/lyrics_panel.h"
#include "ui/qt/media_engine.h"

class QLabel;
class QSlider;
class QToolButton;
class QFrame;
class QKeyEvent;
class QResizeEvent;

namespace lirova::ui::qt {

// A song's lyrics read and made ready to show.
struct ShownLyrics {
  Lyrics lyrics;
  std::vector<QString> lines;  // the text of each of lyrics.lines; a line's stamps share one text
};

// Reads LRC text into lyrics to show; safe on any thread.
ShownLyrics read_lyrics(const Text& lrc);

class PlayerStrip : public QWidget {
  Q_OBJECT
 public:
  explicit PlayerStrip(QWidget* parent = nullptr);
  ~PlayerStrip() override;

  // What plays: the strip shows its state, position, lyrics and volume.
  MediaEngine& engine() const { return *engine_; }

  PlayMode mode() const { return mode_; }
  void set_mode(PlayMode mode);
  bool has_previous() const { return has_previous_; }
  bool has_next() const { return has_next_; }
  void set_neighbours(bool has_previous, bool has_next);

  // Keeps the strip's controls out of [left, right) in its own coordinates,
  // where the status line lies.
  void set_free_span(int left, int right);
  // The status line over the free span: it gives way to the sleep timer
  // while one runs.
  void set_status_line(QWidget* line);
  // The sleep timer's time left; empty hides it.
  void show_sleep_timer(const QString& left);
  // The label that shows the lyrics line being sung; owned by the window.
  void set_lyric_line(QLabel* line);
  // The lyrics panel, placed by the window; hidden until the lyrics button opens it.
  void set_lyrics_panel(LyricsPanel* panel);
  QLabel* lyric_line() const;
  LyricsPanel* lyrics_panel() const;
  QString current_lyric() const;
  // The lyrics line after the one being sung; empty at the end.
  QString next_lyric() const;
  // What the lyrics button's context menu shows of the desktop lyrics.
  void show_desktop_lyrics_state(bool shown, bool locked);
  // The lyrics of the track, once read; none before.
  const ShownLyrics& lyrics() const { return lyrics_; }
  // The strip's controls in Tab order.
  QList<QWidget*> focus_chain() const;

 signals:
  // The buttons: what they do is the player controller's to say.
  void play_pause_requested();
  void next_requested();
  void previous_requested();
  void mode_changed(lirova::PlayMode mode);
  void sleep_timer_requested();
  // Another lyrics line is being sung (its index in lyrics(); -1 before the
  // first), or new lyrics came in.
  void lyric_changed();
  // The lyrics button's context menu asked for the desktop lyrics on or
  // off, or for them to be unlocked.
  void desktop_lyrics_toggled(bool on);
  void desktop_lyrics_unlock_requested();
  void neighbours_changed();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void show_state();
  void show_song();
  void show_volume();
  void show_position(qint64 ms);
  void show_duration(qint64 ms);
  void show_mode();
  void show_lyric(qint64 ms);
  void read_lyrics_in_background(const Text& lrc);
  void take_lyrics(int request, ShownLyrics lyrics);
  QString lyrics_heading() const;
  void lay_out();
  void toggle_volume_popup();

  QToolButton* previous_button_ = nullptr;
  QToolButton* play_button_ = nullptr;
  // The glyph and ink the play button shows: a new icon is read out again.
  int play_glyph_shown_ = -1;
  QRgb play_ink_shown_ = 0;
  QToolButton* next_button_ = nullptr;
  QToolButton* mode_button_ = nullptr;
  QToolButton* lyrics_button_ = nullptr;
  QLabel* elapsed_ = nullptr;
  QSlider* seek_ = nullptr;
  QLabel* total_ = nullptr;
  QToolButton* volume_button_ = nullptr;
  QToolButton* sleep_timer_button_ = nullptr;
  QFrame* volume_popup_ = nullptr;
  QToolButton* mute_button_ = nullptr;
  QSlider* volume_ = nullptr;
  QPointer<QLabel> lyric_line_;
  QPointer<LyricsPanel> lyrics_panel_;
  QPointer<QWidget> status_line_;
  int status_line_width_ = 0;  // as designed

  int free_left_ = 0;
  int free_right_ = 0;

  MediaEngine* engine_ = nullptr;
  PlayMode mode_ = PlayMode::ListOrder;
  bool has_previous_ = false;
  bool has_next_ = false;
  int lyric_index_ = -1;
  ShownLyrics lyrics_;
  int lyrics_request_ = 0;  // the lyrics read for the latest track
  bool desktop_lyrics_shown_ = false;
  bool desktop_lyrics_locked_ = false;
  // Where lyrics readers hand in their work: this strip, until it goes.
  struct LyricsMailbox;
  std::shared_ptr<LyricsMailbox> lyrics_mailbox_;
};

}  // namespace lirova::ui::qt
