// What Lirova remembers between runs: volume and mute, the play mode, the
// last service tab, the last search's keyword and the last download folder. app/ reads and writes it.
#pragma once

#include <string>

#include "music/play_mode.h"

namespace lirova {

struct RememberedState {
  int volume_percent = 80;  // 0..100
  bool muted = false;
  PlayMode play_mode = PlayMode::ListOrder;
  std::string service;          // type_key of the tab last pressed; empty when none was
  std::string download_folder;  // UTF-8 path; empty when none was chosen
  std::string last_keyword;     // UTF-8: the last query's, searched again at start; empty when none
  friend bool operator==(const RememberedState&, const RememberedState&) = default;
};

}  // namespace lirova
