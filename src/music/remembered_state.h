// What Lirova remembers between runs: volume and mute, the play mode, the
// last service tab, the last search's keyword, the last download folder, the
// desktop lyrics and the main window's place. app/ reads and writes it.
#pragma once

#include <string>

#include "music/play_mode.h"

namespace lirova {

// The desktop lyrics window: whether it shows, whether it lets clicks
// through, where it is and how it looks.
struct DesktopLyricsState {
  static constexpr int kMinFontPixels = 12;
  static constexpr int kMaxFontPixels = 96;
  bool shown = false;
  bool locked = false;
  bool placed = false;  // false: not moved yet, it opens at the bottom of the screen
  int left = 0;
  int top = 0;
  int width = 0;  // 0: as wide as it opens
  int font_pixels = 30;
  bool two_lines = true;
  unsigned sung_rgb = 0xFFD24A;  // the line being sung
  unsigned next_rgb = 0xFFFFFF;  // the line after it
  friend bool operator==(const DesktopLyricsState&, const DesktopLyricsState&) = default;
};

// The main window's place and size when it was last shown normal (not
// maximised), and whether it was maximised.
struct MainWindowPlace {
  bool placed = false;  // false: none remembered; it opens centred at its designed size
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool maximised = false;
  friend bool operator==(const MainWindowPlace&, const MainWindowPlace&) = default;
};

struct RememberedState {
  int volume_percent = 80;  // 0..100
  bool muted = false;
  PlayMode play_mode = PlayMode::ListOrder;
  std::string service;          // type_key of the tab last pressed; empty when none was
  std::string download_folder;  // UTF-8 path; empty when none was chosen
  std::string last_keyword;     // UTF-8: the last query's, searched again at start; empty when none
  DesktopLyricsState desktop_lyrics;
  MainWindowPlace main_window;
  friend bool operator==(const RememberedState&, const RememberedState&) = default;
};

}  // namespace lirova
