// One song, from the answer that named it to the file it is saved in.
#pragma once

#include "text/text.h"

namespace lirova {

struct Song {
  Text title;  // GB18030, as the answer gave it
  Text singer;
  Text url;      // where it streams from; checked before it is played or fetched
  Text lyrics;   // LRC text; empty when the song has none
  Text service;  // the type_key of the service that listed it ("netease", ...)
  friend bool operator==(const Song&, const Song&) = default;
};

}  // namespace lirova
