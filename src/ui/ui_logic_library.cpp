// The window logic of the "我的" view: opening it in the list area and
// leaving it, its menus and its keys. The library's own logic is in
// ui/library_shelf.*.
#include <memory>
#include <optional>
#include <vector>

#include "ui/controls.h"
#include "ui/library_shelf.h"
#include "ui/song_menu.h"
#include "ui/ui_logic.h"

namespace lirova::ui {
namespace {

namespace mw = main_window;

// The controls that belong to this view alone. close_library hides exactly these, so a control
// added to the view must be listed here too, or it stays on screen over the search results.
constexpr Control kLibraryControls[] = {mw::library_entries, mw::library_filter, mw::library_songs, mw::downloads_area};

// The two kinds whose rows play as a library list and whose menu offers duplicates, import, export
// and download. The queue and the history are handled apart, as they have neither.
bool is_list(const ShelfEntry& entry) { return entry.kind == ShelfKind::Favourites || entry.kind == ShelfKind::User; }

}  // namespace

// The shelf is made on first need and kept after the view closes, so a non-null shelf_ alone does
// not mean the view is on screen.
bool UiLogic::library_shown() const { return shelf_ != nullptr && shelf_->is_open(); }

void UiLogic::open_library() {
  if (library_ == nullptr || !library_->ready()) {
    ws_.set_text(mw::status_line, gbk("音乐库还没有打开"));
    return;
  }
  // Made once and then reused. The favourite commands may have made it before the view was ever
  // opened, which is why the next step asks is_open() and not whether the shelf is new.
  if (!shelf_) shelf_ = std::make_unique<LibraryShelf>(ws_, *library_, &play_queue());
  // The results give way only on the change from closed to open; pressing the key again skips this
  // swap but still runs the two calls below.
  if (!shelf_->is_open()) {
    ws_.set_visible(mw::result_list, false);
    ws_.set_visible(mw::load_more_button, false);
    ws_.set_visible(mw::library_entries, true);
  }
  shelf_->open();
  show_library_area();
}

// False without a shelf or a chosen entry. It does not ask whether the view is open, so
// handle_library_event tests library_shown() first.
bool UiLogic::downloads_chosen() const {
  const ShelfEntry* entry = shelf_ ? shelf_->chosen() : nullptr;
  return entry != nullptr && entry->kind == ShelfKind::Downloads;
}

void UiLogic::show_library_area() {
  const bool downloads = downloads_chosen();
  ws_.set_visible(mw::library_filter, !downloads);
  ws_.set_visible(mw::library_songs, !downloads);
  ws_.set_visible(mw::downloads_area, downloads);
  if (downloads) downloads_.show_view(Downloads::ViewPlace::ListArea);
  // Last, once the visibility is settled, so that the keys go to the area now shown and not to one
  // just hidden.
  ws_.set_focus(downloads ? mw::downloads_area : mw::library_songs);
}

void UiLogic::show_downloads() {
  // The same test as in open_library, which therefore cannot refuse below: after it returns shelf_
  // is set and may be used unchecked.
  if (library_ == nullptr || !library_->ready()) {
    downloads_.show_view(Downloads::ViewPlace::OwnWindow);
    return;
  }
  open_library();
  const std::vector<ShelfEntry>& entries = shelf_->entries();
  // choose() takes a position, and the entry is looked up by its kind so that nothing here depends
  // on where it stands among the entries.
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].kind == ShelfKind::Downloads) shelf_->choose(static_cast<int>(i));
  // open_library laid the area out for the entry chosen until then; this does it again for the
  // downloads.
  show_library_area();
}

// The search results come back as they were.
void UiLogic::close_library() {
  // Also keeps a null shelf_ from being used when the view was never opened.
  if (!library_shown()) return;
  shelf_->close();
  for (const Control control : kLibraryControls) ws_.set_visible(control, false);
  ws_.set_visible(mw::result_list, true);
  // Opening hid the button whatever its state, so whether it returns is read from the search as it
  // stands now.
  ws_.set_visible(mw::load_more_button, search_.more_expected);
}

// The order of the tests matters: keys without a control and the strip's menu come first because
// they work over the search results too; what follows needs the view open. True claims the event,
// even one of the view's controls that nothing here acts on.
bool UiLogic::handle_library_event(const Event& event) {
  const std::string_view control = event.control;
  if (event.kind == EventKind::KeyPressed && control.empty()) {
    switch (event.key) {
      case kLibraryKey: open_library(); return true;
      case kDownloadsKey: show_downloads(); return true;
      case kFavouriteKey: toggle_playing_favourite(); return true;
      default: break;
    }
    // Undo and moving rows belong to the song list, so with the view closed or the downloads in
    // its place these keys go back to the caller.
    if (!library_shown() || downloads_chosen()) return false;
    const std::vector<std::size_t> rows = ws_.library_view().selected_rows();
    switch (event.key) {
      case kUndoKey: shelf_->undo(); return true;
      case kMoveUpKey: shelf_->move_rows(rows, -1); return true;
      case kMoveDownKey: shelf_->move_rows(rows, 1); return true;
      default: return false;
    }
  }
  if (event.kind == EventKind::ContextMenu && control == mw::player_strip.name) {
    playing_song_menu();
    return true;
  }
  if (!library_shown()) return false;
  if (control == mw::library_entries.name) {
    if (event.kind == EventKind::Chosen) {
      shelf_->choose(ws_.library_view().chosen_entry());
      show_library_area();
    }
    if (event.kind == EventKind::ContextMenu) library_entry_menu();
    return true;
  }
  if (control == mw::library_filter.name) {
    if (event.kind == EventKind::TextChanged) shelf_->filter(ws_.text(mw::library_filter));
    return true;
  }
  if (control == mw::library_songs.name) {
    const std::vector<std::size_t> rows = ws_.library_view().selected_rows();
    if (event.kind == EventKind::DoubleClicked || (event.kind == EventKind::KeyPressed && event.key == kEnterKey)) {
      // With nothing selected there is no front() to take; of several selected rows only the first
      // is played.
      if (!rows.empty()) play_library_rows(rows.front());
    } else if (event.kind == EventKind::KeyPressed && event.key == kDeleteKey) {
      shelf_->remove_rows(rows);
    } else if (event.kind == EventKind::ContextMenu) {
      library_song_menu();
    } else if (event.kind == EventKind::RowsDropped && event.row >= 0) {
      shelf_->move_rows_to(rows, static_cast<std::size_t>(event.row));
    }
    return true;
  }
  return false;
}

// A row of 我喜欢 or of a user's list plays through play_library_row, so play goes on in that list. A
// row of another entry, or one without a list row, plays as a single song.
void UiLogic::play_library_rows(std::size_t row) {
  const ShelfEntry* entry = shelf_->chosen();
  if (entry == nullptr) return;
  // The row on screen is turned into the row of the list, which is what play_library_row expects.
  const std::optional<std::int64_t> list_row = shelf_->list_row(row);
  if (is_list(*entry) && list_row) {
    play_library_row(entry->list, *list_row);
    return;
  }
  if (const Song* song = shelf_->song_at(row)) playback_.controller().play_song(*song);
}

// 收藏到…'s submenu: 我喜欢, the user's lists, then a new list.
std::vector<Text> UiLogic::collect_targets() const {
  // collect() reads the pick as an index into shelf_->lists(), so the order here must stay the
  // same. With three lists, 0 to 2 name them and 3 is the new list.
  std::vector<Text> targets;
  if (shelf_)
    for (const ShelfEntry& list : shelf_->lists()) targets.push_back(list.name);
  targets.push_back(gbk("新建列表…"));
  return targets;
}

// A target outside the lists, -1 included, means a new list, and the songs may be empty to make an
// empty one. Needs shelf_ to be set.
void UiLogic::collect(int target, std::vector<Song> songs) {
  const std::vector<ShelfEntry> lists = shelf_->lists();
  if (target >= 0 && static_cast<std::size_t>(target) < lists.size()) {
    shelf_->add_to_list(lists[static_cast<std::size_t>(target)].list, std::move(songs));
    return;
  }
  // The songs move into the callback to wait for the name, and it is mutable so they can move out
  // again. A cancelled question gives no name and they are dropped.
  ws_.dialogs().ask_text(gbk("新建列表"), gbk("列表名称："), Text(),
                         [this, songs = std::move(songs)](std::optional<Text> name) mutable {
                           if (name && shelf_) shelf_->create_list_with(*name, std::move(songs));
                         });
}

// What the library's song menu and the result list's share: everything but
// 从列表中删除 and 播放.
bool UiLogic::act_on_songs(SongAction action, int target, std::vector<Song> songs) {
  switch (action) {
    case SongAction::PlayNext: play_queue().play_next(std::move(songs)); return true;
    case SongAction::AddToQueue: play_queue().append(std::move(songs)); return true;
    case SongAction::Collect: collect(target, std::move(songs)); return true;
    case SongAction::Download: download_songs(ws_, downloads_, songs); return true;
    case SongAction::CopyAddress: ws_.clipboard().set_text(addresses_text(songs)); return true;
    // Play and RemoveFromList end here: they depend on the list the rows stand in, so the menu's
    // owner does them itself.
    default: return false;
  }
}

void UiLogic::library_song_menu() {
  const ShelfEntry* entry = shelf_->chosen();
  const std::vector<std::size_t> rows = ws_.library_view().selected_rows();
  if (entry == nullptr || rows.empty()) return;
  // Shared with the callback, since the pick is read against the very actions that were offered,
  // after this function may have returned.
  auto menu = std::make_shared<SongMenu>();
  menu->actions = {SongAction::Play,     SongAction::PlayNext,    SongAction::AddToQueue,    SongAction::Collect,
                   SongAction::Download, SongAction::CopyAddress, SongAction::RemoveFromList};
  if (entry->kind == ShelfKind::Queue) std::erase(menu->actions, SongAction::PlayNext);
  menu->collect_targets = collect_targets();
  ws_.dialogs().choose_in_menu(menu_entries(*menu), [this, menu, rows](MenuPick pick) {
    const std::optional<SongMenuPick> taken = picked(*menu, pick);
    // The view may have closed while the menu was up, and then the rows mean nothing.
    if (!taken || !library_shown()) return;
    if (taken->action == SongAction::Play) {
      play_library_rows(rows.front());
    } else if (taken->action == SongAction::RemoveFromList) {
      shelf_->remove_rows(rows);
    } else {
      act_on_songs(taken->action, taken->target, shelf_->songs_at(rows));
    }
  });
}

void UiLogic::library_entry_menu() {
  const ShelfEntry* entry = shelf_->chosen();
  if (entry == nullptr) return;
  enum class Do { NewList, Rename, Delete, Duplicates, Import, Export, Download, Clear };
  // Each text travels with its action because the positions vary: item 1 is Rename for a user's
  // list but Duplicates for 我喜欢. The answer is looked up in this same vector.
  std::vector<std::pair<Do, Text>> offered{{Do::NewList, gbk("新建列表…")}};
  if (entry->kind == ShelfKind::User) {
    offered.emplace_back(Do::Rename, gbk("重命名…"));
    offered.emplace_back(Do::Delete, gbk("删除列表"));
  }
  if (is_list(*entry)) {
    offered.emplace_back(Do::Duplicates, gbk("删除重复歌曲"));
    offered.emplace_back(Do::Import, gbk("导入…"));
    offered.emplace_back(Do::Export, gbk("导出…"));
    offered.emplace_back(Do::Download, gbk("下载"));
  }
  if (entry->kind == ShelfKind::History) offered.emplace_back(Do::Clear, gbk("清空播放历史"));
  if (entry->kind == ShelfKind::Queue) offered.emplace_back(Do::Clear, gbk("清空播放队列"));
  std::vector<Text> items;
  for (const auto& [what, text] : offered) items.push_back(text);
  // Copied, since entry points into the shelf and the answer may come after the shelf has changed.
  const Text name = entry->name;
  const ListId list = entry->list;
  ws_.dialogs().choose(items, [this, offered, name, list](int chosen) {
    if (chosen < 0 || static_cast<std::size_t>(chosen) >= offered.size() || !library_shown()) return;
    switch (offered[static_cast<std::size_t>(chosen)].first) {
      // -1 is no list's index, so collect() goes straight to asking for a name.
      case Do::NewList: collect(-1, {}); return;
      case Do::Rename:
        ws_.dialogs().ask_text(gbk("重命名列表"), gbk("列表名称："), name, [this](std::optional<Text> renamed) {
          // A second question means a second wait, so the view is checked again before the shelf
          // is touched.
          if (renamed && library_shown()) shelf_->rename_chosen(*renamed);
        });
        return;
      case Do::Delete: shelf_->delete_chosen(); return;
      case Do::Duplicates: shelf_->remove_duplicates(); return;
      case Do::Import:
        ws_.dialogs().ask_file(false, gbk("导入列表"), [this](std::optional<std::string> path) {
          if (path && library_shown()) shelf_->import_file(*path);
        });
        return;
      case Do::Export:
        ws_.dialogs().ask_file(true, gbk("导出列表"), [this](std::optional<std::string> path) {
          if (path && library_shown()) shelf_->export_file(*path);
        });
        return;
      case Do::Download: download_whole_list(list); return;
      case Do::Clear: shelf_->clear_chosen(); return;
    }
  });
}

// Every song of the list, as the library holds it now, in one batch: one
// folder prompt, the ones already downloaded skipped and counted.
void UiLogic::download_whole_list(ListId list) {
  // The list id is captured by value because the read runs later, on the library's side. Starting
  // at 0 with the largest limit takes the whole list, whatever the filter shows.
  library_->write([list](Database& db) { return list_page(db, list, 0, INT64_MAX); },
                  [this](DbResult<std::vector<ListEntry>> entries) {
                    // The answer may arrive after the main window has gone, when there is nowhere
                    // to show the prompt.
                    if (!entries.ok() || !ws_.window_exists(WindowId::Main)) return;
                    std::vector<Song> songs;
                    songs.reserve(entries.value->size());
                    for (ListEntry& entry : *entries.value) songs.push_back(std::move(entry.song));
                    download_songs(ws_, downloads_, songs);
                  });
}

// 我喜欢 for the song playing: the strip's context menu, or Ctrl+D.
void UiLogic::playing_song_menu() {
  const Song* song = playback_.controller().song();
  if (song == nullptr || library_ == nullptr || !library_->ready()) return;
  // Made but not opened: the favourite can be changed while the search results stay on screen.
  if (!shelf_) shelf_ = std::make_unique<LibraryShelf>(ws_, *library_, &play_queue());
  // An unknown answer counts as not a favourite, so the menu then offers to add the song.
  const bool favourite = shelf_->is_favourite(*song).value_or(false);
  ws_.dialogs().choose({favourite ? gbk("从我喜欢中移除") : gbk("收藏到我喜欢")},
                       [this, playing = *song, favourite](int chosen) {
                         if (chosen == 0 && shelf_) shelf_->set_favourite(playing, !favourite);
                       });
}

void UiLogic::toggle_playing_favourite() {
  const Song* song = playback_.controller().song();
  if (song == nullptr || library_ == nullptr || !library_->ready()) return;
  if (!shelf_) shelf_ = std::make_unique<LibraryShelf>(ws_, *library_, &play_queue());
  // Acts at once on the song playing now, with an unknown state again taken as not a favourite, so
  // the key then adds it.
  shelf_->set_favourite(*song, !shelf_->is_favourite(*song).value_or(false));
}

}  // namespace lirova::ui
