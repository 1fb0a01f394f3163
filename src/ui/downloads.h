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

  enum class ViewPlace {
    ListArea,   // the main window's downloads area, which the logic has shown ("我的"'s 下载)
    OwnWindow,  // a window of its own, when "我的" cannot open (no library this run)
  };
  // Shows the downloads view: every item with its progress, its speed and
  // what happened, and the actions on the selected ones.
  virtual void show_view(ViewPlace place) = 0;
};

}  // namespace lirova::ui
