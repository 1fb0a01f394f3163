/*
 * Keeps the queue in one vector and gives each song an id from a counter that only rises, so equal
 * songs can be told apart. Edits call the listener last, when the vector is complete, and not at
 * all when they find nothing to add, remove or move.
 */
#include "music/play_queue.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

namespace lirova {

std::vector<QueuedSong> PlayQueue::wrap(std::vector<Song> songs) {
  std::vector<QueuedSong> wrapped;
  wrapped.reserve(songs.size());
  for (Song& song : songs) wrapped.push_back(QueuedSong{next_id_++, std::move(song)});
  return wrapped;
}

void PlayQueue::play_next(std::vector<Song> songs) {
  if (songs.empty()) return;
  std::vector<QueuedSong> wrapped = wrap(std::move(songs));
  // A later call goes ahead of an earlier one: A, B and then C gives C, A, B.
  songs_.insert(songs_.begin(), std::make_move_iterator(wrapped.begin()), std::make_move_iterator(wrapped.end()));
  changed();
}

void PlayQueue::append(std::vector<Song> songs) {
  if (songs.empty()) return;
  std::vector<QueuedSong> wrapped = wrap(std::move(songs));
  songs_.insert(songs_.end(), std::make_move_iterator(wrapped.begin()), std::make_move_iterator(wrapped.end()));
  changed();
}

std::size_t PlayQueue::remove(const std::vector<std::int64_t>& ids) {
  const std::unordered_set<std::int64_t> gone(ids.begin(), ids.end());
  const std::size_t removed = std::erase_if(songs_, [&](const QueuedSong& item) { return gone.contains(item.id); });
  if (removed > 0) changed();
  return removed;
}

void PlayQueue::move(const std::vector<std::int64_t>& ids, std::size_t to_row) {
  const std::unordered_set<std::int64_t> moving(ids.begin(), ids.end());
  std::vector<QueuedSong> moved, rest;
  std::size_t insert_at = 0;
  for (std::size_t row = 0; row < songs_.size(); ++row) {
    if (moving.contains(songs_[row].id)) {
      moved.push_back(std::move(songs_[row]));
    } else {
      // The place is the one before the item that stands at to_row now.
      if (row < to_row) ++insert_at;
      rest.push_back(std::move(songs_[row]));
    }
  }
  if (moved.empty()) {
    // The loop has moved every item into rest, so the queue must be put back even when no id
    // matched.
    songs_ = std::move(rest);
    return;
  }
  rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(insert_at), std::make_move_iterator(moved.begin()),
              std::make_move_iterator(moved.end()));
  songs_ = std::move(rest);
  changed();
}

void PlayQueue::clear() {
  if (songs_.empty()) return;
  songs_.clear();
  changed();
}

std::optional<Song> PlayQueue::take_front() {
  if (songs_.empty()) return std::nullopt;
  Song song = std::move(songs_.front().song);
  songs_.erase(songs_.begin());
  changed();
  return song;
}

// The songs get fresh ids, so ids held from before match nothing.
void PlayQueue::restore(std::vector<Song> songs) { songs_ = wrap(std::move(songs)); }

}  // namespace lirova
