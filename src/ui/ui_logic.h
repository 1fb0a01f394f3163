// Routes every event of the windows to its handler. Owns the state that
// lives for the whole run (the search state, the playback state); borrows the
// window system, the settings, the feedback store and the downloads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "library/library_session.h"
#include "music/search_session.h"
#include "music/settings.h"
#include "search/search_request.h"
#include "store/feedback_store.h"
#include "ui/downloads.h"
#include "ui/feedback.h"
#include "ui/library_shelf.h"
#include "ui/play_memory.h"
#include "ui/playback.h"
#include "ui/settings_window.h"
#include "ui/sleep_timer_menu.h"
#include "ui/song_menu.h"
#include "ui/window_system.h"

namespace lirova::ui {

class UiLogic : public EventSink {
 public:
  // Searches go through search_client when one is given (it must outlive the
  // logic), else through the window system's background work.
  UiLogic(WindowSystem& ws, const Settings& settings, FeedbackStore& feedback_store, Downloads& downloads,
          SearchClient* search_client = nullptr);
  ~UiLogic() override;
  UiLogic(const UiLogic&) = delete;
  UiLogic& operator=(const UiLogic&) = delete;

  void handle(const Event& event) override;

  const SearchState& search_state() const { return search_; }
  // What plays: the strip, the keys and the desktop's media controls call it.
  PlayerController& player() { return playback_.controller(); }
  const PlayerController& player() const { return playback_.controller(); }
  const SleepTimer& sleep_timer() const { return sleep_timer_; }
  // The sleep timer's choices (the popup menu, the strip, the tray).
  void choose_sleep_timer();
  SearchState& search_state() { return search_; }
  // The service tab to select when the main window is created (a type_key,
  // as remembered from the last run); an unknown one is ignored.
  void set_start_service(const Text& type_key) { start_service_ = type_key; }
  // The keyword searched again when the main window is created, on the start
  // service: the last run's search comes back with fresh addresses.
  void set_start_keyword(const Text& keyword) { start_keyword_ = keyword; }
  // The keyword of the last query sent; empty when none was.
  const Text& last_keyword() const { return search_.last_keyword; }
  // The type_key of the tab the user last pressed, or that start selected;
  // empty when neither happened.
  const Text& chosen_service() const { return chosen_service_; }
  // Where the feedback window keeps a note it could not send; empty: nowhere.
  void set_kept_note_path(std::string path) { feedback_.kept_note_path = std::move(path); }
  // The user's settings file, which the settings window writes, and the
  // process's environment, whose LIROVA_ variables win over the file.
  void set_settings_file(std::string path, std::map<std::string, std::string> environment) {
    settings_window_.file_path = std::move(path);
    settings_window_.environment = std::move(environment);
  }
  // What the settings window reaches outside itself. Its settings_changed
  // hears each save (after the logic has shown the new values it shows
  // itself); the owner of the Settings this logic reads updates them there.
  void set_settings_window_hooks(SettingsWindowHooks hooks);
  // When on, the close button hides the main window (the tray has it) and
  // the music goes on; else closing quits.
  void set_close_to_tray(bool on) { close_to_tray_ = on; }
  // The user's library this run; null (the default) when there is none. It
  // must outlive the logic.
  void set_library(LibrarySession* library);
  LibrarySession* library() const { return library_; }
  // The library has opened (or failed to): a damaged file moved aside is
  // said in a message box; the kept queue comes back, and the last run's
  // song waits paused where it was.
  void library_opened(const LibraryOpened& opened);
  // The queue the user fills ("下一首播放", "添加到播放队列"); kept in the
  // library.
  PlayQueue& play_queue() { return queue_; }
  // Plays the row of a list of the library, as the library holds it now (read
  // on the writer's thread, then played); play then goes on in that list.
  void play_library_row(ListId list, std::int64_t row);
  // The library list play goes on in; nothing while it is the results.
  std::optional<ListId> followed_library_list() const { return playback_.followed_library_list(); }
  // Keeps where the song playing is (the clock's tick, and the exit).
  void keep_play_position();
  // The "我的" view is shown in the list area.
  bool library_shown() const;
  // The downloads view: "我的" at 下载 (the strip's summary, Ctrl+J), or a
  // window of its own when there is no library to open.
  void show_downloads();
  // Exit clean-up: lets go of the texts the search state holds.
  void release_search_state();

 private:
  void handle_main(const Event& event);

  WindowSystem& ws_;
  const Settings& settings_;
  FeedbackStore& feedback_store_;
  Downloads& downloads_;
  void handle_main_key(int key);
  void result_list_menu();
  // The "我的" view (ui_logic_library.cpp).
  void open_library();
  void close_library();
  // True when the event was the view's (or one of its keys).
  bool handle_library_event(const Event& event);
  void play_library_rows(std::size_t row);
  // The chosen entry's songs and filter, or the downloads view in their place.
  void show_library_area();
  bool downloads_chosen() const;
  void download_whole_list(ListId list);
  std::vector<Text> collect_targets() const;
  void collect(int target, std::vector<Song> songs);
  // The actions the result list's menu and the library's share.
  bool act_on_songs(SongAction action, int target, std::vector<Song> songs);
  void library_song_menu();
  void library_entry_menu();
  void playing_song_menu();
  void toggle_playing_favourite();
  std::unique_ptr<LibraryShelf> shelf_;

  std::unique_ptr<SearchClient> own_search_client_;
  SearchState search_;
  Playback playback_;
  PlayQueue queue_;
  PlayMemory memory_{queue_, settings_.history_size};
  int recorded_serial_ = 0;  // the last song that went into the history
  void song_started(int serial);
  SleepTimer sleep_timer_{playback_.controller()};
  SleepTimerShown sleep_timer_shown_;
  // The list as the player last heard of it: it is told only of a change.
  std::uint64_t heard_generation_ = 0;
  std::size_t heard_size_ = 0;
  bool heard_more_ = false;
  void tell_player_of_list();
  FeedbackState feedback_;
  SettingsWindowState settings_window_;
  std::function<void(const Settings&)> on_settings_saved_;
  void settings_saved(const Settings& saved);
  Text start_service_;
  Text start_keyword_;
  bool close_to_tray_ = false;
  Text chosen_service_;
  LibrarySession* library_ = nullptr;
};

}  // namespace lirova::ui
