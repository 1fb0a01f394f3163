// Small lists of songs and a random source that draws what it is told.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "music/play_order.h"
#include "music/song_list.h"

namespace lirova::testing {

inline Song song(int n, const std::string& url = {}) {
  return Song{"Song " + std::to_string(n), "Singer",
              url.empty() ? "http://m.example/" + std::to_string(n) + ".mp3" : url, "", "netease"};
}

// Songs first .. last, appended to the list as one page.
inline void append_songs(SongList& list, int first, int last) {
  std::vector<Song> page;
  for (int n = first; n <= last; ++n) page.push_back(song(n));
  list.append(std::move(page), 100'000);
}

// Draws the scripted indexes in turn (each taken modulo the count), then 0.
struct ScriptedRandom {
  std::shared_ptr<std::deque<std::size_t>> script = std::make_shared<std::deque<std::size_t>>();
  std::shared_ptr<int> draws = std::make_shared<int>(0);
  RandomIndex source() const {
    return [script = script, draws = draws](std::size_t count) {
      ++*draws;
      std::size_t pick = 0;
      if (!script->empty()) {
        pick = script->front();
        script->pop_front();
      }
      return pick % count;
    };
  }
};

}  // namespace lirova::testing
