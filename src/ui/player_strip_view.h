// The main window's player strip as the window logic sees it: it plays what
// the player controller hands it and reports back through events
// (PlayerStarted ... PlayerModeChanged).
#pragma once

#include <cstdint>

#include "music/play_mode.h"
#include "music/song.h"
#include "text/text.h"

namespace lirova::ui {

class PlayerStripView {
 public:
  virtual ~PlayerStripView() = default;
  // Playback of the song starts at once, replacing whatever played; serial
  // comes back with the strip's events about it.
  virtual void play(const Song& song, int serial) = 0;
  // Loads the song paused at position_ms (the last run's song); play, when
  // resumed, reports as play() does.
  virtual void cue(const Song& song, int serial, std::int64_t position_ms) = 0;
  // Where the song loaded is; 0 with none.
  virtual std::int64_t position_ms() const = 0;
  virtual void toggle_pause() = 0;
  // Pauses a song that plays; anything else stays as it is.
  virtual void pause() = 0;
  // The sleep timer's time left on the strip; empty hides it.
  virtual void show_sleep_timer(const Text& left) = 0;
  // The mode the user has chosen on the strip.
  virtual PlayMode mode() const = 0;
  // Whether there is a song before and after the one playing, for the
  // strip's previous and next buttons.
  virtual void show_neighbours(bool has_previous, bool has_next) = 0;
  // Why the last song could not be played.
  virtual Text error() const = 0;
  // The song that comes next at the end of the one playing, to be opened
  // and buffered ahead; null: none, and what was readied goes. Play and cue
  // forget it.
  virtual void prepare_next(const Song* song) = 0;
};

}  // namespace lirova::ui
