// Playing and downloading songs of the result list: a user's play, the
// player going on through the list by itself, and the download button.
#pragma once

#include <random>
#include <vector>

#include "music/settings.h"
#include "search/search_request.h"
#include "ui/downloads.h"
#include "ui/window_system.h"

namespace lirova::ui {

struct PlaybackState {
  int serial = 0;    // of the track last handed to the player
  Text url;          // its address: finds its row again after the list changed
  int row = -1;      // the row it came from
  Text now_playing;  // the status line to show once it sounds
  // The last row's address when a load-more brought nothing after it: no
  // further page to count on for that list.
  Text last_page_end;
  // Shuffle: addresses played since the list was filled, latest last.
  std::vector<Text> shuffled;
  std::mt19937 random{std::random_device{}()};
};

// Double-click on the result list, or Enter on a row: plays the selected
// song and copies its address.
void play_selected(WindowSystem& ws, SearchState& state, PlaybackState& playback);
// The download button: hands the selected song to the downloads.
void download_selected(WindowSystem& ws, SearchState& state, Downloads& downloads);

// The player's reports and requests (PlayerStarted ... PlayerPrevious). A song
// that ended, or the next button, goes on by the strip's play mode; at the
// end of the list the next page is loaded first when there is one.
void handle_player_event(WindowSystem& ws, SearchState& state, PlaybackState& playback, const Settings& settings,
                         const Event& event);
// Tells the strip whether a previous and a next song exist now.
void update_player_neighbours(WindowSystem& ws, const SearchState& state, const PlaybackState& playback);

}  // namespace lirova::ui
