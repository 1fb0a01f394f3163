// The "我的" view's logic: the library's entries (我喜欢, the user's lists,
// 播放历史, 播放队列, and 下载, whose view the downloads show) beside the
// songs of the one chosen, read a page at a time as the table paints them, a
// filter inside the list shown, and the changes the user makes there, each
// one write on the library's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/library_lists.h"
#include "library/library_session.h"
#include "music/play_queue.h"
#include "music/song.h"
#include "text/text.h"
#include "ui/library_view.h"
#include "ui/window_system.h"

namespace lirova::ui {

enum class ShelfKind { Favourites, User, History, Queue, Downloads };

struct ShelfEntry {
  ShelfKind kind = ShelfKind::User;
  ListId list = 0;  // favourites and the user's lists
  Text name;
  friend bool operator==(const ShelfEntry&, const ShelfEntry&) = default;
};

// The entries' captions: a list's name with its size, "我喜欢 (12)"; 下载
// alone, its view counts for itself.
Text entry_caption(const ShelfEntry& entry, std::int64_t size);
// True when the song's title or singer holds needle, letters in any case.
bool song_matches(const Song& song, const Text& needle);

class LibraryShelf {
 public:
  // queue may be null: no queue entry. The session may go before the shelf.
  LibraryShelf(WindowSystem& ws, LibrarySession& session, PlayQueue* queue);
  ~LibraryShelf();
  LibraryShelf(const LibraryShelf&) = delete;
  LibraryShelf& operator=(const LibraryShelf&) = delete;

  // Reads the entries and shows the chosen one's songs.
  void open();
  bool is_open() const { return open_; }
  void close() { open_ = false; }

  const std::vector<ShelfEntry>& entries() const { return entries_; }
  const ShelfEntry* chosen() const;
  void choose(int entry);
  // Shows only the songs whose title or singer hold needle; all for an empty one.
  void filter(const Text& needle);
  std::size_t row_count() const { return count_; }
  // The song of a row of the table; null outside it or when unreadable.
  const Song* song_at(std::size_t row);
  // The songs of these rows of the table, in order.
  std::vector<Song> songs_at(const std::vector<std::size_t>& rows);
  // The list's row of a table row (the list's own row when unfiltered).
  std::optional<std::int64_t> list_row(std::size_t row) const;

  // --- changes; each reports in the status line when done ---
  // The user's lists and favourites, for 收藏到….
  std::vector<ShelfEntry> lists() const;
  void add_to_list(ListId list, std::vector<Song> songs);
  void create_list_with(const Text& name, std::vector<Song> songs);
  void rename_chosen(const Text& name);
  void delete_chosen();
  // Removes the rows from the list, the history or the queue shown; a
  // removal from a list can be undone.
  void remove_rows(const std::vector<std::size_t>& rows);
  bool can_undo() const { return undo_.has_value(); }
  void undo();
  // Moves the rows one place up (-1) or down (+1), keeping them selected.
  void move_rows(const std::vector<std::size_t>& rows, int step);
  // Moves the rows to stand before to_row (a drag and drop, and the keys).
  void move_rows_to(const std::vector<std::size_t>& rows, std::size_t to_row);
  // Rows of favourites, the user's lists and the queue move; not while a
  // filter shows some of them.
  bool rows_movable() const;
  void clear_chosen();
  void remove_duplicates();
  void import_file(const std::string& path);
  void export_file(const std::string& path);
  // Favourites: the song's address marked or not.
  void set_favourite(const Song& song, bool favourite);
  std::optional<bool> is_favourite(const Song& song);

 private:
  struct Row {
    Song song;
    std::int64_t id = 0;
    std::int64_t list_row = 0;
  };
  // Where the table stood, by the items it showed there, so that a refresh
  // of the same list finds them again.
  struct KeptPlace {
    TablePlace rows;                         // as the view had it
    std::vector<RowItem> selected;           // the selected songs that were read
    std::vector<std::size_t> selected_rows;  // ... and the rows of those never read
    std::optional<RowItem> current, top;
  };
  struct Removal {
    ListId list = 0;
    std::vector<std::pair<std::int64_t, Song>> rows;  // list row, song; ascending
  };
  static constexpr std::size_t kPageRows = 64;
  static constexpr std::size_t kKeptPages = 32;

  void read_entries();
  // Reads the chosen entry's rows again; a refresh of the list already shown
  // keeps the table's place.
  void refresh();
  KeptPlace remember_place();
  TablePlace place_now(const KeptPlace& kept);
  std::vector<RowItem> items_now(const std::vector<RowItem>& items);
  std::optional<std::size_t> table_row(std::int64_t list_row) const;
  const Row* row_at(std::size_t row);
  std::vector<Row> read_page(std::size_t page);
  std::vector<RowItem> items_at(const std::vector<std::size_t>& rows);
  void say(const Text& line);
  void changed(LibrarySession::Change change);
  void show(const std::optional<KeptPlace>& kept);

  WindowSystem& ws_;
  LibrarySession& session_;
  PlayQueue* queue_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool open_ = false;
  std::vector<ShelfEntry> entries_;
  std::vector<std::int64_t> sizes_;
  int chosen_ = 0;
  // The table shows another list (or a filter) next: from the top, nothing selected.
  bool fresh_ = true;
  Text needle_;
  std::optional<std::vector<std::int64_t>> filtered_;  // list rows (or queue/history rows) that match
  std::size_t count_ = 0;
  std::map<std::size_t, std::vector<Row>> pages_;
  std::optional<Removal> undo_;
};

}  // namespace lirova::ui
