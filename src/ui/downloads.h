// What the window logic needs to save songs: the downloads role. The Qt
// download manager implements it; tests use a recording fake.
#pragma once

#include <vector>

#include "music/song.h"

namespace lirova::ui {

class Downloads {
 public:
  virtual ~Downloads() = default;
  // Queues the songs for download into one folder, asked for once (not at
  // all when a default folder is set); each is named by the naming template.
  // A song already downloaded (same address, file still there) is skipped
  // and counted. Each saved file carries the song's title, singer and lyrics
  // as tags, and its lyrics also go into an .lrc file beside it.
  virtual void start_many(const std::vector<Song>& songs) = 0;
};

}  // namespace lirova::ui
