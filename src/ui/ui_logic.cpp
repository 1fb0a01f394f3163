/*
 * Routes each window event to the code that handles it and holds the state those handlers share:
 * the search, playback, the queue, the sleep timer and the library's memory. An event goes from
 * handle to its window's handler, and for the main window to the library first and handle_main
 * second. Changes to the result list or the queue are passed on to the player controller, which
 * works out the neighbours of the current song again. Library reads answer through callbacks,
 * which check again what may have changed meanwhile.
 */
#include "ui/ui_logic.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "music/all_services_search.h"
#include "ui/background_search_client.h"
#include "ui/control_tables.h"
#include "ui/controls.h"
#include "ui/feedback.h"
#include "ui/main_window.h"
#include "ui/menu_about.h"
#include "ui/settings_window.h"
#include "ui/song_menu.h"

namespace lirova::ui {
namespace {

namespace mw = main_window;

// The choice of all services is not a row of service_table, so its key is checked apart. An
// unknown or empty key gives null, which callers take as no service chosen.
const Service* service_of_key(const Text& type_key) {
  if (type_key == kAllServicesKey) return &all_services_choice();
  for (const Service& service : service_table()) {
    if (service.type_key == type_key) return &service;
  }
  return nullptr;
}

}  // namespace

// Connects the search, the queue and the settings window to this object. The callbacks set here
// capture this, so the object must stay at one address for as long as they can run.
UiLogic::UiLogic(WindowSystem& ws, const Settings& settings, FeedbackStore& feedback_store, Downloads& downloads,
                 SearchClient* search_client)
    : ws_(ws),
      settings_(settings),
      feedback_store_(feedback_store),
      downloads_(downloads),
      playback_(ws, search_, settings) {
  // A client passed in stays the caller's and must outlive this object; without one, a background
  // client is made and owned here.
  if (search_client == nullptr) {
    own_search_client_ = std::make_unique<BackgroundSearchClient>(ws_.background(), settings_);
    search_client = own_search_client_.get();
  }
  search_.client = search_client;
  // The view reads the rows straight from this member, which is why the destructor takes the list
  // away from it again.
  ws_.result_list().show_list(&search_.results);
  search_.after_answer = [this] {
    if (!ws_.window_exists(WindowId::Main)) return;
    tell_player_of_list();
    // The answer of a search sent before "我的" opened stays behind it.
    if (library_shown()) ws_.set_visible(mw::load_more_button, false);
  };
  settings_window_.hooks.settings_changed = [this](const Settings& saved) { settings_saved(saved); };
  playback_.controller().set_queue(&queue_);
  // Each change of the queue can alter what plays next and is also something to remember, so both
  // the controller and the memory hear of it.
  queue_.set_on_change([this] {
    playback_.controller().list_changed();
    memory_.queue_changed();
  });
}

// The caller's settings_changed is put aside and replaced with this object's own, which calls it
// in turn. Handing the hooks over as they came would leave the site line showing the old host
// after a save.
void UiLogic::set_settings_window_hooks(SettingsWindowHooks hooks) {
  on_settings_saved_ = std::move(hooks.settings_changed);
  hooks.settings_changed = [this](const Settings& saved) { settings_saved(saved); };
  settings_window_.hooks = std::move(hooks);
}

void UiLogic::settings_saved(const Settings& saved) {
  if (on_settings_saved_) on_settings_saved_(saved);
  // The site line names the aggregator's host.
  if (ws_.window_exists(WindowId::Main)) ws_.set_text(mw::site_line, initial_text(control_spec(mw::site_line), saved));
}

// A cheap look: neighbours are worked out again only when the list, or
// whether a further page may come, changed.
void UiLogic::tell_player_of_list() {
  const bool more = can_load_more(search_);
  if (search_.results.generation() == heard_generation_ && search_.results.size() == heard_size_ && more == heard_more_)
    return;
  // Noted before the call, so that a list_changed leading back here would find nothing new.
  heard_generation_ = search_.results.generation();
  heard_size_ = search_.results.size();
  heard_more_ = more;
  playback_.controller().list_changed();
}

void UiLogic::handle(const Event& event) {
  // Keys every window takes the same way.
  if (event.kind == EventKind::KeyPressed && event.control.empty()) {
    if (event.key == kSpaceKey) {
      // With nothing playing, the selected row plays, or else the first.
      playback_.controller().play_or_pause(ws_.result_list().selected_row());
      return;
    }
    // For the main window Escape isn't taken here and goes on to the switch.
    if (event.key == kEscapeKey && event.window != WindowId::Main) {
      ws_.destroy_window(event.window);
      return;
    }
  }
  switch (event.window) {
    case WindowId::Main:
      // The library gets the first look; handle_main sees only what it leaves.
      if (!handle_library_event(event)) handle_main(event);
      // The event may have closed the window, so this is asked after handling and not before.
      if (ws_.window_exists(WindowId::Main)) tell_player_of_list();
      return;
    case WindowId::MenuPopup:
      if (event.kind == EventKind::Clicked && event.control == menu_popup::sleep_timer_button.name) {
        // The popup goes before the next window or menu opens, here and in the two cases below.
        ws_.destroy_window(WindowId::MenuPopup);
        choose_sleep_timer();
        return;
      }
      if (event.kind == EventKind::Clicked && event.control == menu_popup::library_button.name) {
        ws_.destroy_window(WindowId::MenuPopup);
        open_library();
        return;
      }
      if (event.kind == EventKind::Clicked && event.control == menu_popup::settings_button.name) {
        ws_.destroy_window(WindowId::MenuPopup);
        open_settings_window(ws_);
        return;
      }
      handle_menu_popup_event(ws_, event);
      return;
    case WindowId::About: handle_about_event(ws_, event); return;
    case WindowId::Feedback: handle_feedback_event(ws_, feedback_store_, feedback_, event); return;
    case WindowId::Settings:
      // The window shows what the program runs with as it opens.
      if (event.kind == EventKind::Created) settings_window_.current = settings_;
      handle_settings_event(ws_, settings_window_, event);
      return;
  }
}

// Handles the main window's own events. An empty control name means the event is about the window
// itself and not one of its controls, which is why Created and AboutToBeDestroyed test for it.
void UiLogic::handle_main(const Event& event) {
  const std::string_view control = event.control;
  switch (event.kind) {
    case EventKind::Created:
      if (!control.empty()) return;
      init_search_state(ws_, search_);
      // The keyword must be in the box before the service is selected, because selecting searches
      // for what the box holds. Without a known service, run_query does the search instead.
      if (!start_keyword_.empty()) ws_.set_text(mw::search_box, start_keyword_);
      if (const Service* service = service_of_key(start_service_)) {
        select_service(ws_, search_, *service);  // which searches for a keyword in the box
        chosen_service_ = service->type_key;
      } else if (!start_keyword_.empty()) {
        run_query(ws_, search_);
      }
      return;
    case EventKind::Timer:
      if (control == mw::clock_timer.name) {
        clock_tick(ws_);
        // The clock timer drives three things: the time shown, the sleep countdown and the
        // remembered play position.
        sleep_timer_shown_.tick(ws_, sleep_timer_);
        keep_play_position();
      }
      return;
    case EventKind::KeyPressed:
      if (control == mw::search_box.name) {
        if (event.key == kDownKey) {
          // Down from the search box goes to the list, onto a row: the
          // selected one, or else the first.
          ws_.set_focus(mw::result_list);
          if (ws_.result_list().selected_row() < 0 && !search_.results.empty()) ws_.result_list().select_row(0);
          return;
        }
        // Leaves the library first, so that the answer appears in a visible result list.
        if (event.key == kEnterKey) close_library();
        search_box_key(ws_, search_, event.key);
      } else if (control == mw::result_list.name && event.key == kEnterKey) {
        play_selected(ws_, playback_);  // as a double-click
      } else if (const Service* service = service_of_tab(control); service != nullptr && event.key == kEnterKey) {
        select_service(ws_, search_, *service);  // as a press
        chosen_service_ = service->type_key;
      } else if (control.empty()) {
        handle_main_key(event.key);
      }
      return;
    case EventKind::FocusIn:
      if (control == mw::search_box.name) search_box_focus_in(ws_);
      return;
    case EventKind::FocusOut:
      if (control == mw::search_box.name) search_box_focus_out(ws_);
      return;
    case EventKind::LeftPressed:
      // Only a press made while the library covers the results can end here: on the tab already
      // searched it just uncovers them. On another tab it goes on to the selection below, which
      // searches.
      if (const Service* service = service_of_tab(control); service != nullptr && library_shown()) {
        // Back to the results: as they were on their own tab, searched afresh on another.
        close_library();
        if (service->type_key == search_.type_key) return;
      }
      if (const Service* service = service_of_tab(control)) {
        select_service(ws_, search_, *service);
        chosen_service_ = service->type_key;
      }
      return;
    case EventKind::DoubleClicked:
      if (control == mw::result_list.name) play_selected(ws_, playback_);
      return;
    case EventKind::Clicked:
      if (control == mw::search_button.name) {
        close_library();
        run_query(ws_, search_);
      } else if (control == mw::load_more_button.name) {
        load_more(ws_, search_);
      } else if (control == mw::download_button.name) {
        download_selected(ws_, search_, downloads_);
      } else if (control == mw::join_group_button.name) {
        join_group(ws_, settings_);
      } else if (control == mw::menu_button.name) {
        open_menu_popup(ws_);
      } else if (control == mw::minimise_button.name) {
        minimise_main_window(ws_);
      } else if (control == mw::close_button.name) {
        // Hiding destroys nothing, so the search in flight is not abandoned as it is on
        // AboutToBeDestroyed.
        if (close_to_tray_)
          ws_.set_window_visible(WindowId::Main, false);
        else
          close_main_window(ws_);
      }
      return;
    case EventKind::PlayerStarted:
    case EventKind::PlayerEnded:
    case EventKind::PlayerFailed:
    case EventKind::PlayerNext:
    case EventKind::PlayerPrevious:
    case EventKind::PlayerPlayPause:
    case EventKind::PlayerModeChanged:
      // The playback state takes the event first; song_started then compares the event's serial
      // with the controller's.
      handle_player_event(ws_, playback_, event);
      if (event.kind == EventKind::PlayerStarted) song_started(event.serial);
      return;
    case EventKind::PlayerSleepTimer: choose_sleep_timer(); return;
    case EventKind::ContextMenu:
      if (control == mw::result_list.name) result_list_menu();
      return;
    case EventKind::AboutToBeDestroyed:
      // Closing ends the request in flight at once; the strip, still there,
      // says where the song is.
      if (control.empty()) {
        abandon_search(ws_, search_);
        keep_play_position();
      }
      return;
    case EventKind::Chosen:
    case EventKind::TextChanged:
    case EventKind::RowsDropped:
    case EventKind::Deactivated: return;
  }
}

UiLogic::~UiLogic() {
  // The view may outlive this object, and the list it points to is a member about to be destroyed.
  ws_.result_list().show_list(nullptr);
  ws_.library_view().show_rows(0, {});  // its rows are read from the shelf that goes now
  // Work still running may not come back to a state that is gone.
  if (search_.in_flight) search_.in_flight->cancel();
}

void UiLogic::handle_main_key(int key) {
  if (key == kFindKey) {
    ws_.set_focus(mw::search_box);
    ws_.select_all_text(mw::search_box);
  }
}

// The result list's context menu acts on every selected row at once.
void UiLogic::result_list_menu() {
  const std::vector<std::size_t> rows = ws_.result_list().selected_rows();
  std::vector<Song> songs;
  // Whole songs are copied, as the list can change while the menu is open. A row that is no longer
  // in the list gives null and is left out.
  songs.reserve(rows.size());
  for (const std::size_t row : rows)
    if (const Song* song = search_.results.at(static_cast<std::ptrdiff_t>(row))) songs.push_back(*song);
  if (songs.empty()) return;
  auto menu = std::make_shared<SongMenu>();
  menu->actions = {SongAction::Play, SongAction::PlayNext, SongAction::AddToQueue, SongAction::Download,
                   SongAction::CopyAddress};
  if (library_ != nullptr && library_->ready()) {
    // The shelf is made on first need and kept, so later menus use the same one.
    if (!shelf_) shelf_ = std::make_unique<LibraryShelf>(ws_, *library_, &queue_);
    // Position 3 puts Collect after AddToQueue and before Download. It must be inserted before
    // menu_entries is called, since picks are read by position.
    menu->actions.insert(menu->actions.begin() + 3, SongAction::Collect);
    menu->collect_targets = collect_targets();
  }
  // There is a front row, because songs would be empty without one and the method would have
  // returned.
  const auto first_row = static_cast<std::ptrdiff_t>(rows.front());
  ws_.dialogs().choose_in_menu(menu_entries(*menu),
                               [this, menu, first_row, songs = std::move(songs)](MenuPick pick) mutable {
                                 const std::optional<SongMenuPick> taken = picked(*menu, pick);
                                 if (!taken) return;
                                 switch (taken->action) {
                                   case SongAction::Play:
                                     // Play takes only the first selected row, and by its number,
                                     // so that playback goes on through the list from there. The
                                     // address is copied only when the song really started.
                                     if (playback_.controller().play_row(first_row) == PlayerController::Start::Started)
                                       ws_.clipboard().set_text(playback_.controller().song()->url);
                                     return;
                                   default: act_on_songs(taken->action, taken->target, std::move(songs)); return;
                                 }
                               });
}

void UiLogic::choose_sleep_timer() {
  ui::choose_sleep_timer(ws_, sleep_timer_, [this] { sleep_timer_shown_.refresh(ws_, sleep_timer_); });
}

void UiLogic::set_library(LibrarySession* library) {
  library_ = library;
  memory_.set_library(library);
}

// Brings back the song of the last run without playing it: cue_song gets the song and its
// position. A song that came from a library list needs that list read first, so that the player
// has its neighbours.
void UiLogic::library_opened(const LibraryOpened& opened) {
  if (!opened.message.empty() && ws_.window_exists(WindowId::Main)) ws_.dialogs().message_box(opened.message);
  std::optional<PlayingSong> playing = memory_.restore();
  // A song the user started meanwhile stays.
  if (!playing || playback_.controller().has_song() || !ws_.window_exists(WindowId::Main)) return;
  if (!playing->source_list) {
    playback_.controller().cue_song(playing->song, playing->position_ms);
    return;
  }
  const ListId list = *playing->source_list;
  // The range from 0 to INT64_MAX asks for the whole list, since the song's row is counted from
  // the list's start.
  library_->write([list](Database& db) { return list_page(db, list, 0, INT64_MAX); },
                  [this, list, playing = std::move(*playing)](DbResult<std::vector<ListEntry>> entries) {
                    // Asked a second time, as the user may have started a song while the list was
                    // being read.
                    if (playback_.controller().has_song()) return;
                    if (entries.ok()) {
                      std::vector<Song> songs;
                      for (ListEntry& entry : *entries.value) songs.push_back(std::move(entry.song));
                      playback_.follow_library_list(list, std::move(songs));
                    }
                    // Runs even when the list couldn't be read: the song itself came from the
                    // memory and needs no list.
                    playback_.controller().cue_song(playing.song, playing.position_ms, playing.source_row);
                  });
}

// Reads the whole list, makes it the one playback follows, then plays the row in it. If the read
// fails or the main window has gone by then, what is playing stays as it is.
void UiLogic::play_library_row(ListId list, std::int64_t row) {
  if (library_ == nullptr) return;
  library_->write([list](Database& db) { return list_page(db, list, 0, INT64_MAX); },
                  [this, list, row](DbResult<std::vector<ListEntry>> entries) {
                    if (!entries.ok() || !ws_.window_exists(WindowId::Main)) return;
                    std::vector<Song> songs;
                    songs.reserve(entries.value->size());
                    for (ListEntry& entry : *entries.value) songs.push_back(std::move(entry.song));
                    // Must come before play_row, which would otherwise look the row up in the list
                    // followed until now.
                    playback_.follow_library_list(list, std::move(songs));
                    playback_.controller().play_row(row);
                  });
}

void UiLogic::song_started(int serial) {
  const PlayerController& player = playback_.controller();
  // Records each start once. With the player at serial 8, a late event for 7 is dropped, and a
  // second event for 8 is dropped because recorded_serial_ is already 8.
  if (serial != player.serial() || serial == recorded_serial_ || player.song() == nullptr) return;
  recorded_serial_ = serial;
  memory_.song_started(*player.song(), playback_.followed_library_list(), player.song_row());
}

// Called on each clock tick and as the main window closes, so little is lost if the program ends
// abruptly. With no song the memory is given an empty value and not position 0, which would look
// like a song at its start.
void UiLogic::keep_play_position() {
  const PlayerController& player = playback_.controller();
  memory_.position_now(player.has_song() ? std::optional<std::int64_t>(ws_.player_strip().position_ms())
                                         : std::nullopt);
}

// Empties the service key, the selected address and the results only; the client and a request in
// flight aren't touched here.
void UiLogic::release_search_state() {
  search_.type_key = Text{};
  search_.selected_url = Text{};
  search_.results.clear();
}

}  // namespace lirova::ui
