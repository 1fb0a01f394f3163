// One song, from the answer that named it to the file it is saved in.
#pragma once

#include <vector>

#include "text/text.h"

namespace lirova {

// Where else the same song can be had: another service's listing of the same
// title and singer, folded into one row of a search of all services.
struct SongSource {
  Text service;  // type_key
  Text url;
  Text lyrics;
  friend bool operator==(const SongSource&, const SongSource&) = default;
};

struct Song {
  Text title;  // GB18030, as the answer gave it
  Text singer;
  Text url;      // where it streams from; checked before it is played or fetched
  Text lyrics;   // LRC text; empty when the song has none
  Text service;  // the type_key of the service that listed it ("netease", ...)
  // The other services' listings of this song, in the order they came; empty
  // outside a search of all services. The row shows and copies url alone.
  std::vector<SongSource> alternatives = {};
  friend bool operator==(const Song&, const Song&) = default;
};

}  // namespace lirova
