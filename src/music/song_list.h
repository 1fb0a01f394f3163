// A list of songs the logic owns (the search results; later the queue and
// the user's lists). Views render it and are told what changed; nothing reads
// a song back out of a view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "music/song.h"

namespace lirova {

class SongList {
 public:
  std::size_t size() const { return songs_.size(); }
  bool empty() const { return songs_.empty(); }
  // Null outside the list.
  const Song* at(std::ptrdiff_t row) const {
    return row >= 0 && static_cast<std::size_t>(row) < songs_.size() ? &songs_[static_cast<std::size_t>(row)] : nullptr;
  }
  const std::vector<Song>& songs() const { return songs_; }

  // Appends up to `room` more songs (the rest of the page is dropped); returns
  // how many went in.
  std::size_t append(std::vector<Song> page, std::size_t max_size) {
    const std::size_t room = max_size > songs_.size() ? max_size - songs_.size() : 0;
    if (page.size() > room) page.resize(room);
    const std::size_t added = page.size();
    if (songs_.empty()) {
      songs_ = std::move(page);
    } else {
      songs_.reserve(songs_.size() + page.size());
      for (Song& song : page) songs_.push_back(std::move(song));
    }
    return added;
  }
  // Lets go of the songs' memory too: a full list is large.
  void clear() {
    std::vector<Song>().swap(songs_);
    ++generation_;
  }
  // Changes whenever the list is emptied, so that a row number kept from
  // before is known to point at another song now.
  std::uint64_t generation() const { return generation_; }

 private:
  std::vector<Song> songs_;
  std::uint64_t generation_ = 0;
};

}  // namespace lirova
