// Playing and downloading the selected song of the result list.
#pragma once

#include "search/search_request.h"
#include "ui/window_system.h"

namespace lirova::ui {

struct PlaybackState {
  unsigned play_generation = 0;  // only the latest play writes the now-playing line
};

// Double-click on the result list.
void play_selected(WindowSystem& ws, SearchState& state, PlaybackState& playback);
// The download button.
void download_selected(WindowSystem& ws, SearchState& state);

}  // namespace lirova::ui
