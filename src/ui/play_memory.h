// What play leaves in the library: the queue, saved whole after each
// change; every song that sounded, in the history; and the song playing with
// its place, so that the next start shows it paused there.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "library/library_history.h"
#include "library/library_lists.h"
#include "library/library_playing.h"
#include "library/library_session.h"
#include "music/play_queue.h"

namespace lirova::ui {

class PlayMemory {
 public:
  using WallClockMs = std::function<std::int64_t()>;
  PlayMemory(PlayQueue& queue, std::int64_t history_cap, WallClockMs now_ms = {});

  // Null: nothing is kept this run.
  void set_library(LibrarySession* library) { library_ = library; }

  // The library opened: the kept queue comes back ahead of whatever was
  // queued meanwhile; returns the song that was playing, if any.
  std::optional<PlayingSong> restore();

  // The queue changed: it is saved.
  void queue_changed();
  // A song began to sound: into the history, and kept as the one playing.
  void song_started(const Song& song, std::optional<ListId> list, std::int64_t row);
  // Where the song playing is now; kept when it moved. Nothing plays: the
  // kept song is forgotten.
  void position_now(std::optional<std::int64_t> position_ms);

 private:
  PlayQueue& queue_;
  std::int64_t history_cap_;
  WallClockMs now_ms_;
  LibrarySession* library_ = nullptr;
  std::optional<std::int64_t> kept_position_ms_;  // nothing: no song kept
};

}  // namespace lirova::ui
