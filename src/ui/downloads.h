// What the window logic needs to save a song: the downloads role. The Qt
// download panel implements it; tests use a recording fake.
#pragma once

#include "music/song.h"
#include "text/text.h"

namespace lirova::ui {

class Downloads {
 public:
  virtual ~Downloads() = default;
  // Fetches the song's file in the background, with its own prompt and
  // progress; name is the file name offered, without extension. The saved
  // file carries the song's title, singer and lyrics as tags, and its lyrics
  // also go into an .lrc file beside it.
  virtual void start(const Song& song, const Text& name) = 0;
};

}  // namespace lirova::ui
