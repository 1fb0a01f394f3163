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
  // Puts songs[k] at row places[k] of the resulting list; places ascend.
  // Rows already listed keep their relative order. Row numbers kept from
  // before may now name other songs, so the generation changes.
  void insert(const std::vector<std::size_t>& places, std::vector<Song> songs) {
    if (songs.empty()) return;
    std::vector<Song> merged;
    merged.reserve(songs_.size() + songs.size());
    std::size_t old_row = 0;
    for (std::size_t k = 0; k < songs.size(); ++k) {
      while (merged.size() < places[k] && old_row < songs_.size()) merged.push_back(std::move(songs_[old_row++]));
      merged.push_back(std::move(songs[k]));
    }
    while (old_row < songs_.size()) merged.push_back(std::move(songs_[old_row++]));
    songs_ = std::move(merged);
    ++generation_;
  }
  // Whether the rows come from several services, so that each row says whose
  // it is; until the list is emptied.
  bool mixes_services() const { return mixes_services_; }
  void set_mixes_services() { mixes_services_ = true; }
  // Another service's listing of the song at row; outside the list, nothing.
  void add_alternative(std::size_t row, SongSource source) {
    if (row < songs_.size()) songs_[row].alternatives.push_back(std::move(source));
  }
  // Lets go of the songs' memory too: a full list is large.
  void clear() {
    std::vector<Song>().swap(songs_);
    mixes_services_ = false;
    ++generation_;
  }
  // Changes whenever the list is emptied or rows go in between others, so that a row number kept from
  // before is known to point at another song now.
  std::uint64_t generation() const { return generation_; }

 private:
  std::vector<Song> songs_;
  std::uint64_t generation_ = 0;
  bool mixes_services_ = false;
};

}  // namespace lirova
