// The play queue: songs the user asked to hear before the list goes on
// ("下一首播放", "添加到播放队列"). Items keep their id while they move, so
// that a view's selection finds them; a song may stand in it more than once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "music/song.h"

namespace lirova {

struct QueuedSong {
  std::int64_t id = 0;
  Song song;
  friend bool operator==(const QueuedSong&, const QueuedSong&) = default;
};

class PlayQueue {
 public:
  const std::vector<QueuedSong>& songs() const { return songs_; }
  bool empty() const { return songs_.empty(); }
  std::size_t size() const { return songs_.size(); }

  // Before the songs already queued, in the order given.
  void play_next(std::vector<Song> songs);
  void append(std::vector<Song> songs);
  // Returns how many of the items went (ids not in the queue are passed over).
  std::size_t remove(const std::vector<std::int64_t>& ids);
  // Moves the items, in queue order, to stand together before the item at
  // to_row now (at the end for size() or more).
  void move(const std::vector<std::int64_t>& ids, std::size_t to_row);
  void clear();
  // The first song, taken off the queue; nothing when it is empty.
  std::optional<Song> take_front();
  // The whole queue, as the library kept it, without telling the listener.
  void restore(std::vector<Song> songs);

  // Runs after every change but restore().
  void set_on_change(std::function<void()> on_change) { on_change_ = std::move(on_change); }

 private:
  std::vector<QueuedSong> wrap(std::vector<Song> songs);
  void changed() {
    if (on_change_) on_change_();
  }

  std::vector<QueuedSong> songs_;
  std::int64_t next_id_ = 1;
  std::function<void()> on_change_;
};

}  // namespace lirova
