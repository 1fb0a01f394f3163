// Playing and downloading songs of the result list: the player controller
// over the search's songs, what it shows through the window system, and the
// download button.
#pragma once

#include <optional>
#include <vector>

#include "library/library_lists.h"
#include "music/player_controller.h"
#include "music/settings.h"
#include "music/song_elsewhere.h"
#include "search/search_request.h"
#include "ui/downloads.h"
#include "ui/window_system.h"

namespace lirova::ui {

// The controller over the result list: the strip plays, the status line and
// the list show what plays, and play-through loads the next page.
class Playback final : private PlayerView, private MorePages {
 public:
  Playback(WindowSystem& ws, SearchState& state, const Settings& settings, RandomIndex random = system_random_index());
  Playback(const Playback&) = delete;
  Playback& operator=(const Playback&) = delete;

  PlayerController& controller() { return controller_; }
  const PlayerController& controller() const { return controller_; }

  // Play goes on in the search results again (a row of them is played).
  void follow_results();
  // Play goes on in these songs of a list of the library, as it held them
  // when they were read.
  void follow_library_list(ListId list, std::vector<Song> songs);
  // The library list play goes on in; nothing while it is the results.
  std::optional<ListId> followed_library_list() const;

 private:
  void play(const Song& song, int serial) override;
  void cue(const Song& song, int serial, std::int64_t position_ms) override;
  void toggle_pause() override;
  void pause() override;
  void show_neighbours(bool has_previous, bool has_next) override;
  void show_status(const Text& line) override;
  void withdraw_status(const Text& line) override;
  void show_playing_row(std::ptrdiff_t row) override;
  void prepare_next(const Song* song) override;
  bool can_load_more() const override;
  void load_more(std::function<void()> on_page) override;

  WindowSystem& ws_;
  SearchState& state_;
  const Settings& settings_;
  SongElsewhere elsewhere_;
  PlayerController controller_;
  // A list of the library has no further pages.
  struct NoMorePages final : MorePages {
    bool can_load_more() const override { return false; }
    void load_more(std::function<void()>) override {}
  };
  NoMorePages no_more_pages_;
  SongList library_songs_;
  std::optional<ListId> library_list_;
};

// Double-click on the result list, or Enter on a row: plays the selected
// song and copies its address; play goes on in the results.
void play_selected(WindowSystem& ws, Playback& playback);
// The download button: hands the selected song to the downloads.
void download_selected(WindowSystem& ws, SearchState& state, Downloads& downloads);

// The player's reports and requests (PlayerStarted ... PlayerModeChanged)
// go to the controller.
void handle_player_event(WindowSystem& ws, Playback& playback, const Event& event);

}  // namespace lirova::ui
