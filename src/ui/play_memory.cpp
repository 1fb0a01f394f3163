/*
 * Carries play state between the queue and the library. The three change handlers copy what they
 * need and hand a job to the session's write, while restore reads everything back and refills the
 * queue. Each does nothing until set_library has given a session. kept_position_ms_ mirrors the
 * place last handed over for saving, so small moves cost no write.
 */
#include "ui/play_memory.h"

#include <chrono>
#include <cstdlib>
#include <utility>
#include <vector>

namespace lirova::ui {
namespace {

std::int64_t system_now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A moved place is kept once it is this far from the one kept.
constexpr std::int64_t kPositionStepMs = 2000;

}  // namespace

PlayMemory::PlayMemory(PlayQueue& queue, std::int64_t history_cap, WallClockMs now_ms)
    : queue_(queue), history_cap_(history_cap), now_ms_(now_ms ? std::move(now_ms) : WallClockMs(system_now_ms)) {}

std::optional<PlayingSong> PlayMemory::restore() {
  if (library_ == nullptr) return std::nullopt;
  struct Kept {
    std::vector<Song> queue;
    std::optional<PlayingSong> playing;
  };
  // A part that fails to load stays empty and does not spoil the other: the song can come back
  // without the queue.
  const std::optional<Kept> kept = library_->read([](Database& db) {
    Kept out;
    if (DbResult<ListId> queue = own_list(db, ListKind::Queue); queue.ok())
      if (DbResult<std::vector<ListEntry>> page = list_page(db, *queue.value, 0, INT64_MAX); page.ok())
        for (ListEntry& entry : *page.value) out.queue.push_back(std::move(entry.song));
    if (DbResult<std::optional<PlayingSong>> playing = load_playing(db); playing.ok()) out.playing = *playing.value;
    return out;
  });
  if (!kept) return std::nullopt;
  std::vector<Song> meanwhile;
  // Copied before queue_.restore, so the songs queued meanwhile can go in again behind the kept
  // ones.
  for (const QueuedSong& item : queue_.songs()) meanwhile.push_back(item.song);
  queue_.restore(kept->queue);
  // Saved (and heard) once more only when the queue grew meanwhile.
  queue_.append(std::move(meanwhile));
  // Later moves are measured from the restored place, so reporting it unchanged writes nothing.
  if (kept->playing) kept_position_ms_ = kept->playing->position_ms;
  return kept->playing;
}

void PlayMemory::queue_changed() {
  if (library_ == nullptr) return;
  std::vector<Song> songs;
  songs.reserve(queue_.size());
  for (const QueuedSong& item : queue_.songs()) songs.push_back(item.song);
  // The job owns its songs and takes the time now, so neither a later queue change nor a delay
  // alters what is saved. The callback holds the session pointer instead of this.
  library_->write(
      [songs = std::move(songs), now = now_ms_()](Database& db) { return replace_queue(db, songs, now); },
      [library = library_](const DbResult<AddReport>&) { library->announce(LibrarySession::Change::Queue); });
}

void PlayMemory::song_started(const Song& song, std::optional<ListId> list, std::int64_t row) {
  if (library_ == nullptr) return;
  // A row means something only within a list, so without one it is stored as -1.
  PlayingSong playing{song, 0, list, list ? row : -1};
  library_->write(
      [playing = std::move(playing), now = now_ms_(), cap = history_cap_](Database& db) {
        DbResult<Done> recorded = record_played(db, playing.song, now, cap);
        save_playing(db, playing);
        return recorded.ok();
      },
      [library = library_](bool) { library->announce(LibrarySession::Change::History); });
  kept_position_ms_ = 0;
}

void PlayMemory::position_now(std::optional<std::int64_t> position_ms) {
  if (library_ == nullptr) return;
  if (!position_ms) {
    // No song is kept, so there is nothing to clear and repeated calls stay cheap.
    if (!kept_position_ms_) return;
    kept_position_ms_.reset();
    library_->write([](Database& db) { clear_playing(db); });
    return;
  }
  // With 10000 kept, 11500 is 1500 ms away and skipped, while 12000 is written. The distance is
  // absolute, so a jump back counts too. Without a kept place the first one is written at once.
  if (kept_position_ms_ && std::llabs(*position_ms - *kept_position_ms_) < kPositionStepMs) return;
  kept_position_ms_ = *position_ms;
  library_->write([ms = *position_ms](Database& db) { save_playing_position(db, ms); });
}

}  // namespace lirova::ui
