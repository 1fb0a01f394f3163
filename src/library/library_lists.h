// Favourites, the user's lists and the play queue: lists of songs kept in
// the library. Each call is one transaction on the connection it is given
// (the writer's for changes; a reader's will do for the read-only calls) and
// returns its outcome as a value.
//
// Rows are numbered from 0 in list order; a page is found through the
// index of places at the same cost at row 0 and at row 99,900, so a view can
// page through a long list without loading it. Items keep their id while
// rows move: a selection is passed as the rows a view showed with the items
// it saw there, and an item that has moved since is found by its id.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "library/sqlite_database.h"
#include "music/song.h"
#include "text/text.h"

namespace lirova {

using ListId = std::int64_t;
using ItemId = std::int64_t;

enum class ListKind { Favourites, User, Queue };

struct ListInfo {
  ListId id = 0;
  ListKind kind = ListKind::User;
  Text name;
  std::int64_t size = 0;
};

// A row as a view saw it, and the item that stood there.
struct RowItem {
  std::int64_t row = 0;
  ItemId id = 0;
  friend bool operator==(const RowItem&, const RowItem&) = default;
};

struct ListEntry {
  ItemId id = 0;
  std::int64_t row = 0;
  Song song;
  std::int64_t added_at_ms = 0;
};

// What adding songs did: how many went in, how many were already there (or
// came twice) and how many were refused (an address that is not http or
// https, or that holds a control character).
struct AddReport {
  std::int64_t took = 0;
  std::int64_t skipped = 0;
  std::int64_t refused = 0;
};

enum class Duplicates { Skip, Keep };

// True for an address the library keeps: http or https, at most 8 KiB,
// without control characters.
bool is_keepable_address(std::string_view url);

// Favourites first, then the user's lists in the order they were made; the
// queue last.
DbResult<std::vector<ListInfo>> library_lists(Database& db);
// The id of favourites or of the queue.
DbResult<ListId> own_list(Database& db, ListKind kind);

// Names are trimmed, must not be empty and are cut to 200 bytes.
DbResult<ListId> create_list(Database& db, const Text& name, std::int64_t now_ms);
// Only the user's lists are renamed and deleted.
DbResult<Done> rename_list(Database& db, ListId list, const Text& name);
DbResult<Done> delete_list(Database& db, ListId list);

DbResult<std::int64_t> list_size(Database& db, ListId list);
// Up to count rows from first_row on.
DbResult<std::vector<ListEntry>> list_page(Database& db, ListId list, std::int64_t first_row, std::int64_t count);
// The rows whose title or singer hold `needle` (ASCII letters in any case),
// in list order; all rows for an empty needle.
DbResult<std::vector<std::int64_t>> filter_list(Database& db, ListId list, const Text& needle);

// Where these items stand now, in list order, each once; items no longer in
// the list are left out. A row that still holds its item costs one look-up;
// the others are found in one pass over the list.
DbResult<std::vector<RowItem>> item_rows(Database& db, ListId list, const std::vector<RowItem>& items);
// Adds the songs before at_row (at the end when nothing or past the end).
DbResult<AddReport> add_songs(Database& db, ListId list, const std::vector<Song>& songs,
                              std::optional<std::int64_t> at_row, Duplicates duplicates, std::int64_t now_ms);
// Removes the items of this list among `items` (those no longer in it are
// passed over); returns how many went.
DbResult<std::int64_t> remove_items(Database& db, ListId list, const std::vector<RowItem>& items);
// Moves the items, in their list order, to stand together before the row
// that is at to_row now (at the end for the list's size or more).
DbResult<Done> move_items(Database& db, ListId list, const std::vector<RowItem>& items, std::int64_t to_row);
// Empties the list.
DbResult<Done> clear_list(Database& db, ListId list);

// The items that repeat an earlier song of the list, in list order.
DbResult<std::vector<RowItem>> duplicate_items(Database& db, ListId list);
// Removes them; returns how many went.
DbResult<std::int64_t> remove_duplicates(Database& db, ListId list);

// Favourites ("我喜欢"), by the song's address.
DbResult<bool> is_favourite(Database& db, const Text& url);
DbResult<Done> set_favourite(Database& db, const Song& song, bool favourite, std::int64_t now_ms);

// The queue: "下一首播放" puts the songs first, "添加到播放队列" after the
// rest; a song may stand in it more than once.
DbResult<AddReport> queue_play_next(Database& db, const std::vector<Song>& songs, std::int64_t now_ms);
DbResult<AddReport> queue_append(Database& db, const std::vector<Song>& songs, std::int64_t now_ms);
// Takes the first song off the queue; nothing when it is empty.
DbResult<std::optional<Song>> queue_take_next(Database& db);
// The queue becomes songs, in one transaction (the window keeps the queue
// and saves it whole after each change).
DbResult<AddReport> replace_queue(Database& db, const std::vector<Song>& songs, std::int64_t now_ms);

// Text as the library stores it (UTF-8) and back.
std::string stored_text(const Text& text);
Text text_from_store(const std::string& stored);

}  // namespace lirova
