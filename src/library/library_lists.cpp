/*
 * Keeps lists of songs (favourites, the queue and the user's own) in two tables: lists, one row a
 * list, and list_items, where position is the row number, dense from 0. The public changes run
 * inside in_transaction, and helpers such as add_within and remove_within rely on that transaction
 * being open. Rows that change place go to a negative position first, and settle_moved_rows brings
 * them home before the commit. Item ids come from a counter in the lists row. Texts become UTF-8
 * on the way into the database and are converted back on the way out.
 */
#include "library/library_lists.h"

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "http/url.h"
#include "library/song_duplicates.h"

namespace lirova {
namespace {

constexpr std::size_t kMaxAddressBytes = 8192;
// Counted in Text bytes, before the name becomes UTF-8: 200 bytes hold 100 two-byte characters.
constexpr std::size_t kMaxListNameBytes = 200;

DbError no_such_list() { return DbError{SQLITE_NOTFOUND, "no such list"}; }

// The names as the kind column holds them. kind_from reads them back and takes an unknown name for
// a user's list. The SQL in create_list and library_lists spells some of them out again, so a
// change here touches those too.
const char* kind_name(ListKind kind) {
  switch (kind) {
    case ListKind::Favourites: return "favourites";
    case ListKind::Queue: return "queue";
    case ListKind::User: break;
  }
  return "user";
}

ListKind kind_from(const std::string& name) {
  if (name == "favourites") return ListKind::Favourites;
  if (name == "queue") return ListKind::Queue;
  return ListKind::User;
}

// A text as stored: ASCII (up to any NUL, where stored_text ends it too) is
// the same in both forms and is read where it lies, so that a long import
// copies no address; anything else is converted.
class StoredText {
 public:
  void set(const Text& text) {
    const std::string_view before_nul(text.data(), std::min(text.size(), text.find('\0')));
    as_is_ =
        std::all_of(before_nul.begin(), before_nul.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // set is called again on the same object for later songs: as_is_ decides which of the two
    // members counts, and the other may hold an older text.
    if (as_is_) {
      same_ = before_nul;
    } else {
      converted_ = stored_text(text);
    }
  }
  // Made at each call and not kept: add_within swaps these objects, and a view into converted_
  // would not follow a short string that lives inside the object.
  std::string_view view() const { return as_is_ ? same_ : std::string_view(converted_); }

 private:
  bool as_is_ = true;
  std::string_view same_;  // into the caller's song, which outlives this
  std::string converted_;
};

// A song's texts as stored, read from a song that outlives it.
struct StoredSong {
  StoredText service, url, title, singer, lyrics;
  void set(const Song& song) {
    service.set(song.service);
    url.set(song.url);
    title.set(song.title);
    singer.set(song.singer);
    lyrics.set(song.lyrics);
  }
};

// Columns service, url, title, singer, lyrics from `first` on.
Song song_from(const Statement& row, int first) {
  Song song;
  song.service = text_from_store(row.text(first));
  song.url = text_from_store(row.text(first + 1));
  song.title = text_from_store(row.text(first + 2));
  song.singer = text_from_store(row.text(first + 3));
  song.lyrics = text_from_store(row.text(first + 4));
  return song;
}

// Also the test that a list exists: size_of gives 0 for a missing list, so callers that want an
// error ask here first.
DbResult<ListKind> kind_of(Database& db, ListId list) {
  auto query = db.cached("SELECT kind FROM lists WHERE list_id = ?1");
  if (!query) return db_failure<ListKind>(statement_not_prepared(db));
  query->bind(1, list);
  if (!query->step()) {
    // No row and a failed step look the same to step(); without an error behind it, the list is
    // missing.
    DbError e = db.error(query->last_code());
    return db_failure<ListKind>(e ? e : no_such_list());
  }
  return {kind_from(query->text(0)), {}};
}

// Rows are dense from 0, so the size is the last position + 1: one step
// down the index however long the list.
DbResult<std::int64_t> size_of(Database& db, ListId list) {
  // Rows 0 to 2 give 3; an empty list has no max and gives 0.
  auto query = db.cached("SELECT coalesce(max(position) + 1, 0) FROM list_items WHERE list_id = ?1");
  if (!query) return db_failure<std::int64_t>(statement_not_prepared(db));
  query->bind(1, list);
  if (!query->step()) return db_failure<std::int64_t>(db.error(query->last_code()));
  return {query->integer(0), {}};
}

// Rows whose place changes are first given -1 - their new place, which no
// row holds, so that no step of an update meets a place still taken (the
// key is checked row by row); then they all take their new place at once.
DbError settle_moved_rows(Database& db, ListId list) {
  // -1 - p undoes itself: 0 becomes -1 and then 0 again, 4 becomes -5 and then 4. Plain negation
  // would leave 0 where it is. The places the rows settle into have to be free by now.
  auto flip = db.cached("UPDATE list_items SET position = -1 - position WHERE list_id = ?1 AND position < 0");
  if (!flip) return statement_not_prepared(db);
  flip->bind(1, list);
  return db.run(*flip);
}

// Makes the positions dense again after removals, touching only the rows
// whose position changes.
DbError renumber(Database& db, ListId list) {
  // After row 2 of five is removed, rows 0, 1, 3 and 4 rank 0 to 3: the first two stay, 3 and 4
  // take -3 and -4 and settle at 2 and 3. The ranking covers the whole list, so no row may be at a
  // negative position when this starts.
  auto update = db.cached(
      "UPDATE list_items SET position = -1 - ranked.r FROM "
      "(SELECT position AS old, row_number() OVER (ORDER BY position) - 1 AS r FROM list_items "
      "WHERE list_id = ?1) AS ranked "
      "WHERE list_items.list_id = ?1 AND list_items.position = ranked.old AND ranked.old <> ranked.r");
  if (!update) return statement_not_prepared(db);
  update->bind(1, list);
  if (DbError e = db.run(*update)) return e;
  return settle_moved_rows(db, list);
}

// Rows from `from` on step `by` places down the list.
DbError shift_rows(Database& db, ListId list, std::int64_t from, std::int64_t by) {
  // With from 4 and by 3, row 4 takes -8 and settles at 7. Rows already at a negative position are
  // not matched, since from is 0 or more, but they settle in the same step: add_within counts on
  // that for its new rows. by may be negative when the places in front are empty, as in
  // queue_take_next.
  auto shift = db.cached("UPDATE list_items SET position = -1 - (position + ?3) WHERE list_id = ?1 AND position >= ?2");
  if (!shift) return statement_not_prepared(db);
  shift->bind(1, list);
  shift->bind(2, from);
  shift->bind(3, by);
  if (DbError e = db.run(*shift)) return e;
  return settle_moved_rows(db, list);
}

// Where the items stand now, in list order, each once; items no longer in
// the list are left out. A row that still holds its item costs one look-up;
// the others are found in one pass over the list.
DbResult<std::vector<RowItem>> items_now(Database& db, ListId list, const std::vector<RowItem>& items) {
  using Found = std::vector<RowItem>;
  // Keyed by row, so an item asked for twice, or found both ways, goes in once.
  std::unordered_map<std::int64_t, ItemId> found;  // row -> item
  std::unordered_set<ItemId> moved;
  auto at = db.cached("SELECT item_id FROM list_items WHERE list_id = ?1 AND position = ?2");
  if (!at) return db_failure<Found>(statement_not_prepared(db));
  for (const RowItem& item : items) {
    at->reset();
    at->bind(1, list);
    at->bind(2, item.row);
    // The caller's row may be out of date. Asked for item 12 at row 5 after three rows above it
    // were removed, this does not find 12 there, and the pass below finds it at row 2.
    if (at->step() && at->integer(0) == item.id) {
      found.emplace(item.row, item.id);
    } else if (DbError e = db.error(at->last_code())) {
      return db_failure<Found>(e);
    } else {
      moved.insert(item.id);
    }
  }
  if (!moved.empty()) {
    auto all = db.cached("SELECT position, item_id FROM list_items WHERE list_id = ?1");
    if (!all) return db_failure<Found>(statement_not_prepared(db));
    all->bind(1, list);
    while (all->step()) {
      if (moved.count(all->integer(1)) != 0) found.emplace(all->integer(0), all->integer(1));
    }
    if (DbError e = db.error(all->last_code())) return db_failure<Found>(e);
  }
  Found sorted;
  sorted.reserve(found.size());
  // The map has no order of its own; move_items counts on ascending rows to keep the moved songs
  // in list order.
  for (const auto& [row, id] : found) sorted.push_back(RowItem{row, id});
  std::sort(sorted.begin(), sorted.end(), [](const RowItem& a, const RowItem& b) { return a.row < b.row; });
  return {std::move(sorted), {}};
}

// Their places alone, for the changes that find their rows first.
DbResult<std::vector<std::int64_t>> places_of(Database& db, ListId list, const std::vector<RowItem>& items) {
  using Places = std::vector<std::int64_t>;
  DbResult<std::vector<RowItem>> found = items_now(db, list, items);
  if (!found.ok()) return db_failure<Places>(found.error);
  Places places;
  places.reserve(found.value->size());
  for (const RowItem& item : *found.value) places.push_back(item.row);
  return {std::move(places), {}};
}

// add_within numbers its items from here and stores the counter back at the end. Removing items
// does not lower it, so an old id does not come to mean a new song.
DbResult<ItemId> next_item_id(Database& db, ListId list) {
  auto query = db.cached("SELECT next_item_id FROM lists WHERE list_id = ?1");
  if (!query) return db_failure<ItemId>(statement_not_prepared(db));
  query->bind(1, list);
  if (!query->step()) {
    DbError e = db.error(query->last_code());
    return db_failure<ItemId>(e ? e : no_such_list());
  }
  return {query->integer(0), {}};
}

// The list's songs, to be kept by the finder under their places (0 on).
DbError load_kept(Database& db, ListId list, std::vector<SongKeyTexts>& kept, DuplicateFinder& finder) {
  // The order of reading does not matter: a song's number is its index in kept, which is how the
  // finder's callback in add_within looks it up. An index stays right when kept grows and moves
  // its elements.
  auto query = db.cached("SELECT service, url, title, singer FROM list_items WHERE list_id = ?1");
  if (!query) return statement_not_prepared(db);
  query->bind(1, list);
  while (query->step()) {
    kept.push_back(SongKeyTexts{query->text(0), query->text(1), query->text(2), query->text(3)});
    const SongKeyTexts& song = kept.back();
    finder.keep(static_cast<std::uint32_t>(kept.size() - 1), song.service, song.url, song.title, song.singer);
  }
  return db.error(query->last_code());
}

// Rows go in kRowsPerInsert to a statement: run one row at a time, the
// statement's own start and end cost more than the row (a long import took
// twice a bare insert). Each row binds its place, its id and its five texts;
// the list and the time are shared (?1, ?2).
constexpr std::size_t kRowsPerInsert = 64;
// Has to match the binds in add_within. A full statement has 2 + 64 * 7 = 450 parameters; a larger
// kRowsPerInsert has to stay within SQLite's limit for one statement.
constexpr int kBoundPerRow = 7;

// Row 0 reads (?1,?3,...,?9,?2) and row 1 (?1,?10,...,?16,?2), in the order of the column list:
// list, place, id, texts, time.
std::string insert_rows_sql(int rows) {
  std::string sql =
      "INSERT INTO list_items(list_id, position, item_id, service, url, title, singer, lyrics, added_at) VALUES";
  for (int row = 0; row < rows; ++row) {
    sql += row == 0 ? "(?1" : ",(?1";
    for (int k = 0; k < kBoundPerRow; ++k) sql += ",?" + std::to_string(3 + row * kBoundPerRow + k);
    sql += ",?2)";
  }
  return sql;
}

// Reads the list's kind, size and next id, inserts the songs that pass, then makes room and stores
// the counter. It runs inside the caller's transaction, because size and id have to hold until the
// rows are written. Without at_row, or with one at or past the end, songs are appended; a negative
// one counts as 0. songs must stay unchanged throughout, as the pending rows view its texts.
DbResult<AddReport> add_within(Database& db, ListId list, const std::vector<Song>& songs,
                               std::optional<std::int64_t> at_row, Duplicates duplicates, std::int64_t now_ms) {
  DbResult<ListKind> kind = kind_of(db, list);
  if (!kind.ok()) return db_failure<AddReport>(kind.error);
  DbResult<std::int64_t> size = size_of(db, list);
  if (!size.ok()) return db_failure<AddReport>(size.error);
  DbResult<ItemId> first_id = next_item_id(db, list);
  if (!first_id.ok()) return db_failure<AddReport>(first_id.error);

  // The list's songs are numbered from 0, the new ones after them.
  std::vector<SongKeyTexts> kept;
  // Gives the finder a song's texts back from its number. With 100 songs kept, number 102 is
  // songs[2]; kept must not grow after load_kept, or the numbers would shift.
  DuplicateFinder finder([&](std::uint32_t song, SongKeyTexts& texts) {
    if (song < kept.size()) {
      texts = kept[song];
      return;
    }
    const Song& added = songs[song - kept.size()];
    texts = SongKeyTexts{stored_text(added.service), stored_text(added.url), stored_text(added.title),
                         stored_text(added.singer)};
  });
  if (duplicates == Duplicates::Skip) {
    finder.reserve(static_cast<std::size_t>(*size.value) + songs.size());
    if (DbError e = load_kept(db, list, kept, finder)) return db_failure<AddReport>(e);
  }
  // Songs go in as they are taken, a statement's worth at a time, without a
  // copy of them all. After the list's own rows each takes its final row;
  // between them it takes -1 - its final row, which no row holds, until the
  // rows after it have stepped aside and all settle together.
  const bool between = at_row && *at_row < *size.value;
  // Three songs at row 4 of ten take -5, -6 and -7; shift_rows then sends old rows 4 to 9 to 7 to
  // 12, and the new ones settle at 4, 5 and 6.
  const std::int64_t first_row = between ? std::max<std::int64_t>(*at_row, 0) : *size.value;
  static const std::string kInsertRows = insert_rows_sql(static_cast<int>(kRowsPerInsert));
  static const std::string kInsertRow = insert_rows_sql(1);
  // The songs are read a statement's worth at a time: converted and hashed
  // first, then decided, so that the finder's look-ups overlap.
  struct Candidate {
    bool keepable = false;
    StoredSong row;
    DuplicateFinder::Hashes hashes;
  };
  // pending cannot overflow: with 64 songs or more it has room for a full statement, with fewer it
  // has room for them all. Without songs the size is 0, and the loop below does not start.
  const std::size_t chunk_size = std::min<std::size_t>(songs.size(), kRowsPerInsert);
  std::vector<Candidate> chunk(chunk_size);
  std::vector<StoredSong> pending(chunk_size);
  std::size_t waiting = 0;
  AddReport report;
  // Moves on for songs that go in, so skipped and refused ones use up no id.
  ItemId id = *first_id.value;
  StatementUse insert_rows = db.cached(kInsertRows.c_str());
  StatementUse insert_row = db.cached(kInsertRow.c_str());
  if (!insert_rows || !insert_row) return db_failure<AddReport>(statement_not_prepared(db));
  // count waiting songs from `from` on, through a statement of that many rows.
  const auto insert = [&](Statement& statement, std::size_t from, std::size_t count) -> DbError {
    statement.rewind();
    statement.bind(1, list);
    statement.bind(2, now_ms);
    for (std::size_t i = 0; i < count; ++i) {
      const StoredSong& row = pending[from + i];
      // took is both the tally and the offset of the next place, so it grows inside the loop, row
      // by row.
      const std::int64_t place = first_row + report.took;
      const int at = 3 + static_cast<int>(i) * kBoundPerRow;
      statement.bind(at, between ? -1 - place : place);
      statement.bind(at + 1, id++);
      // These views reach into pending and the caller's songs, which stay as they are until the
      // run below.
      statement.bind(at + 2, row.service.view());
      statement.bind(at + 3, row.url.view());
      statement.bind(at + 4, row.title.view());
      statement.bind(at + 5, row.singer.view());
      statement.bind(at + 6, row.lyrics.view());
      ++report.took;
    }
    return db.run(statement);
  };
  const bool skip = duplicates == Duplicates::Skip;
  for (std::size_t start = 0; start < songs.size(); start += chunk_size) {
    const std::size_t count = std::min(chunk_size, songs.size() - start);
    for (std::size_t i = 0; i < count; ++i) {
      Candidate& candidate = chunk[i];
      const Song& song = songs[start + i];
      candidate.keepable = is_keepable_address(song.url);
      if (!candidate.keepable) continue;
      StoredSong& row = candidate.row;
      row.set(song);
      if (skip) candidate.hashes = finder.hashes_of(row.url.view(), row.title.view(), row.singer.view());
    }
    for (std::size_t i = 0; i < count; ++i) {
      Candidate& candidate = chunk[i];
      if (!candidate.keepable) {
        ++report.refused;
        continue;
      }
      const StoredSong& row = candidate.row;
      const auto number = static_cast<std::uint32_t>(kept.size() + start + i);
      // A song not seen before is remembered at once, so a repeat further on in songs is skipped
      // too and the first one stays.
      if (skip && finder.seen_else_keep(number, candidate.hashes, row.service.view(), row.url.view(), row.title.view(),
                                        row.singer.view())) {
        ++report.skipped;
        continue;
      }
      // Swapping saves copying the converted texts. candidate.row now holds other contents, so row
      // is not to be read after this.
      std::swap(pending[waiting], candidate.row);
      if (++waiting == kRowsPerInsert) {
        if (DbError e = insert(*insert_rows, 0, waiting)) return db_failure<AddReport>(e);
        waiting = 0;
      }
    }
  }
  // What is left is less than a full statement and goes in singly: of 150 songs taken, 128 go in
  // two statements of 64 and 22 one by one.
  for (std::size_t i = 0; i < waiting; ++i) {
    if (DbError e = insert(*insert_row, i, 1)) return db_failure<AddReport>(e);
  }
  // Nothing went in, so neither the places nor the counter change; the report still tells how many
  // were skipped or refused.
  if (report.took == 0) return {report, {}};
  if (between) {
    if (DbError e = shift_rows(db, list, first_row, report.took)) return db_failure<AddReport>(e);
  }
  // Stored in the same transaction as the rows: if they were kept without it, the next call would
  // hand out their ids again.
  auto count = db.cached("UPDATE lists SET next_item_id = ?2 WHERE list_id = ?1");
  if (!count) return db_failure<AddReport>(statement_not_prepared(db));
  count->bind(1, list);
  count->bind(2, id);
  if (DbError e = db.run(*count)) return db_failure<AddReport>(e);
  return {report, {}};
}

// Runs body inside one transaction and commits when it succeeded.
template <class T, class Body>
DbResult<T> in_transaction(Database& db, Body body) {
  Transaction transaction(db);
  if (transaction.begun()) return db_failure<T>(transaction.begun());
  DbResult<T> result = body();
  if (!result.ok()) return result;
  if (DbError e = transaction.commit()) return db_failure<T>(e);
  return result;
}

// A user's list, or the reason it may not be changed as one.
DbError user_list(Database& db, ListId list) {
  DbResult<ListKind> kind = kind_of(db, list);
  if (!kind.ok()) return kind.error;
  // own_list finds these two by their kind, so deleting one would leave set_favourite or the queue
  // functions without a list.
  if (*kind.value != ListKind::User) return DbError{SQLITE_CONSTRAINT, "favourites and the queue keep their names"};
  return {};
}

// Trimmed, on one line, cut at a character's end; empty when nothing is left.
Text list_name(const Text& name) {
  Text line = name;
  // Going byte by byte cannot hit the middle of a character: no byte of a longer GB18030 character
  // is below 0x20 or equal to 0x7F.
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  line = trim(line);
  std::size_t end = 0;
  while (end < line.size()) {
    const std::size_t length = gbk_char_length(line, end);
    // With 199 bytes taken, a two-byte character would make 201 and is left out whole, so the name
    // ends at 199.
    if (end + length > kMaxListNameBytes) break;
    end += length;
  }
  line.resize(end);
  // The cut may fall right after a space.
  return trim(line);
}

// Turns the items into the rows they hold now and returns how many were found and removed.
// Positions stand still until renumber runs after the loop, so the places gathered first stay
// right during it.
DbResult<std::int64_t> remove_within(Database& db, ListId list, const std::vector<RowItem>& items) {
  DbResult<std::vector<std::int64_t>> places = places_of(db, list, items);
  if (!places.ok()) return db_failure<std::int64_t>(places.error);
  auto remove = db.cached("DELETE FROM list_items WHERE list_id = ?1 AND position = ?2");
  if (!remove) return db_failure<std::int64_t>(statement_not_prepared(db));
  for (std::int64_t place : *places.value) {
    remove->reset();
    remove->bind(1, list);
    remove->bind(2, place);
    if (DbError e = db.run(*remove)) return db_failure<std::int64_t>(e);
  }
  const auto removed = static_cast<std::int64_t>(places.value->size());
  if (removed > 0) {
    if (DbError e = renumber(db, list)) return db_failure<std::int64_t>(e);
  }
  return {removed, {}};
}

// Gives the later copies and leaves out the first of each song, which is why the rows are read in
// order: if rows 0, 2 and 3 hold the same song, 2 and 3 come back.
DbResult<std::vector<RowItem>> duplicates_within(Database& db, ListId list) {
  using Rows = std::vector<RowItem>;
  if (DbResult<ListKind> kind = kind_of(db, list); !kind.ok()) return db_failure<Rows>(kind.error);
  auto query = db.cached(
      "SELECT position, item_id, service, url, title, singer FROM list_items WHERE list_id = ?1 ORDER BY position");
  if (!query) return db_failure<Rows>(statement_not_prepared(db));
  query->bind(1, list);
  // Each row's texts stay until the end, to be read back by number.
  std::vector<SongKeyTexts> rows;
  DuplicateFinder finder([&](std::uint32_t row, SongKeyTexts& texts) { texts = rows[row]; });
  Rows repeated;
  while (query->step()) {
    rows.push_back(SongKeyTexts{query->text(2), query->text(3), query->text(4), query->text(5)});
    const SongKeyTexts& row = rows.back();
    if (finder.seen_else_keep(static_cast<std::uint32_t>(rows.size() - 1), row.service, row.url, row.title,
                              row.singer)) {
      repeated.push_back(RowItem{query->integer(0), query->integer(1)});
    }
  }
  if (DbError e = db.error(query->last_code())) return db_failure<Rows>(e);
  return {std::move(repeated), {}};
}

}  // namespace

std::string stored_text(const Text& text) { return gbk_to_utf8(text); }

Text text_from_store(const std::string& stored) { return utf8_to_gbk(stored); }

// Works on the Text form. A NUL counts as a control character here, so an address that is taken is
// not cut short where stored_text ends a text.
bool is_keepable_address(std::string_view url) {
  if (url.size() > kMaxAddressBytes || !is_web_address(url)) return false;
  return std::none_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

DbResult<std::vector<ListInfo>> library_lists(Database& db) {
  // Favourites come first, then the user's lists by id, then the queue. The inner query finds a
  // list's size the way size_of does.
  auto query = db.cached(
      "SELECT list_id, kind, name, "
      "(SELECT coalesce(max(position) + 1, 0) FROM list_items WHERE list_items.list_id = lists.list_id) "
      "FROM lists ORDER BY CASE kind WHEN 'favourites' THEN 0 WHEN 'user' THEN 1 ELSE 2 END, list_id");
  if (!query) return db_failure<std::vector<ListInfo>>(statement_not_prepared(db));
  std::vector<ListInfo> lists;
  while (query->step()) {
    lists.push_back(
        ListInfo{query->integer(0), kind_from(query->text(1)), text_from_store(query->text(2)), query->integer(3)});
  }
  if (DbError e = db.error(query->last_code())) return db_failure<std::vector<ListInfo>>(e);
  return {std::move(lists), {}};
}

DbResult<ListId> own_list(Database& db, ListKind kind) {
  auto query = db.cached("SELECT list_id FROM lists WHERE kind = ?1 ORDER BY list_id LIMIT 1");
  if (!query) return db_failure<ListId>(statement_not_prepared(db));
  query->bind(1, std::string_view(kind_name(kind)));
  if (!query->step()) {
    DbError e = db.error(query->last_code());
    return db_failure<ListId>(e ? e : no_such_list());
  }
  return {query->integer(0), {}};
}

// The name is cleaned and tested before the transaction starts, so a name with nothing left in it
// fails without touching the database.
DbResult<ListId> create_list(Database& db, const Text& name, std::int64_t now_ms) {
  const Text clean = list_name(name);
  if (clean.empty()) return db_failure<ListId>(DbError{SQLITE_CONSTRAINT, "a list needs a name"});
  return in_transaction<ListId>(db, [&]() -> DbResult<ListId> {
    auto insert = db.cached("INSERT INTO lists(kind, name, created_at) VALUES('user', ?1, ?2)");
    if (!insert) return db_failure<ListId>(statement_not_prepared(db));
    const std::string stored_name = stored_text(clean);
    insert->bind(1, stored_name);
    insert->bind(2, now_ms);
    if (DbError e = db.run(*insert)) return db_failure<ListId>(e);
    return {db.last_insert_id(), {}};
  });
}

DbResult<Done> rename_list(Database& db, ListId list, const Text& name) {
  const Text clean = list_name(name);
  if (clean.empty()) return db_failure<Done>(DbError{SQLITE_CONSTRAINT, "a list needs a name"});
  return in_transaction<Done>(db, [&]() -> DbResult<Done> {
    if (DbError e = user_list(db, list)) return db_failure<Done>(e);
    auto update = db.cached("UPDATE lists SET name = ?2 WHERE list_id = ?1");
    if (!update) return db_failure<Done>(statement_not_prepared(db));
    const std::string stored_name = stored_text(clean);
    update->bind(1, list);
    update->bind(2, stored_name);
    if (DbError e = db.run(*update)) return db_failure<Done>(e);
    return {Done{}, {}};
  });
}

DbResult<Done> delete_list(Database& db, ListId list) {
  return in_transaction<Done>(db, [&]() -> DbResult<Done> {
    if (DbError e = user_list(db, list)) return db_failure<Done>(e);
    auto remove = db.cached("DELETE FROM lists WHERE list_id = ?1");
    if (!remove) return db_failure<Done>(statement_not_prepared(db));
    remove->bind(1, list);
    if (DbError e = db.run(*remove)) return db_failure<Done>(e);
    return {Done{}, {}};
  });
}

DbResult<std::int64_t> list_size(Database& db, ListId list) {
  if (DbResult<ListKind> kind = kind_of(db, list); !kind.ok()) return db_failure<std::int64_t>(kind.error);
  return size_of(db, list);
}

// Starts from a position and not an OFFSET, so earlier rows are not read through. A negative
// first_row counts as 0, and a negative count becomes 0 because SQLite takes a negative LIMIT as
// none.
DbResult<std::vector<ListEntry>> list_page(Database& db, ListId list, std::int64_t first_row, std::int64_t count) {
  auto query = db.cached(
      "SELECT item_id, position, service, url, title, singer, lyrics, added_at FROM list_items "
      "WHERE list_id = ?1 AND position >= ?2 ORDER BY position LIMIT ?3");
  if (!query) return db_failure<std::vector<ListEntry>>(statement_not_prepared(db));
  query->bind(1, list);
  query->bind(2, std::max<std::int64_t>(first_row, 0));
  query->bind(3, std::max<std::int64_t>(count, 0));
  std::vector<ListEntry> rows;
  // At most 1024 rows are reserved ahead, so a huge count does not ask for memory the list cannot
  // fill.
  rows.reserve(static_cast<std::size_t>(std::clamp<std::int64_t>(count, 0, 1024)));
  while (query->step()) {
    rows.push_back(ListEntry{query->integer(0), query->integer(1), song_from(*query, 2), query->integer(7)});
  }
  if (DbError e = db.error(query->last_code())) return db_failure<std::vector<ListEntry>>(e);
  return {std::move(rows), {}};
}

// Gives the rows whose title or singer contains the needle, ascending. instr looks for plain text,
// so % and _ in the needle have no special meaning.
DbResult<std::vector<std::int64_t>> filter_list(Database& db, ListId list, const Text& needle) {
  std::string wanted = stored_text(needle);
  // Folding comes after the conversion: the second byte of a GB18030 character can fall in A to Z,
  // while the bytes of a longer UTF-8 character are 0x80 and up.
  for (char& c : wanted) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // SQLite's lower() folds ASCII letters only, as the needle was folded.
  auto query = db.cached(
      "SELECT position FROM list_items WHERE list_id = ?1 "
      "AND (instr(lower(title), ?2) > 0 OR instr(lower(singer), ?2) > 0) ORDER BY position");
  if (!query) return db_failure<std::vector<std::int64_t>>(statement_not_prepared(db));
  query->bind(1, list);
  query->bind(2, wanted);
  std::vector<std::int64_t> rows;
  while (query->step()) rows.push_back(query->integer(0));
  if (DbError e = db.error(query->last_code())) return db_failure<std::vector<std::int64_t>>(e);
  return {std::move(rows), {}};
}

DbResult<AddReport> add_songs(Database& db, ListId list, const std::vector<Song>& songs,
                              std::optional<std::int64_t> at_row, Duplicates duplicates, std::int64_t now_ms) {
  return in_transaction<AddReport>(db, [&] { return add_within(db, list, songs, at_row, duplicates, now_ms); });
}

DbResult<std::vector<RowItem>> item_rows(Database& db, ListId list, const std::vector<RowItem>& items) {
  return items_now(db, list, items);
}

DbResult<std::int64_t> remove_items(Database& db, ListId list, const std::vector<RowItem>& items) {
  return in_transaction<std::int64_t>(db, [&] { return remove_within(db, list, items); });
}

// to_row counts rows as they are before the move, and the moved songs land in front of what stands
// there, in list order. Nothing changes when none of the items is in the list any more.
DbResult<Done> move_items(Database& db, ListId list, const std::vector<RowItem>& items, std::int64_t to_row) {
  return in_transaction<Done>(db, [&]() -> DbResult<Done> {
    DbResult<std::int64_t> size = list_size(db, list);
    if (!size.ok()) return db_failure<Done>(size.error);
    DbResult<std::vector<std::int64_t>> places = places_of(db, list, items);
    if (!places.ok()) return db_failure<Done>(places.error);
    const std::vector<std::int64_t>& moving = *places.value;
    if (moving.empty()) return {Done{}, {}};
    const std::int64_t target = std::clamp<std::int64_t>(to_row, 0, *size.value);
    // Six rows, rows 1 and 4 moved to row 3: one of them lies before 3, so landing is 2 and they
    // take 2 and 3.
    const auto before = std::count_if(moving.begin(), moving.end(), [&](std::int64_t p) { return p < target; });
    const std::int64_t landing = target - static_cast<std::int64_t>(before);
    const auto count = static_cast<std::int64_t>(moving.size());

    // The moving rows take -1 - their new place (landing, landing + 1, ...);
    // the others close up around them, leaving room at the landing row,
    // likewise; then all settle.
    auto aside = db.cached("UPDATE list_items SET position = ?3 WHERE list_id = ?1 AND position = ?2");
    if (!aside) return db_failure<Done>(statement_not_prepared(db));
    for (std::int64_t i = 0; i < count; ++i) {
      aside->reset();
      aside->bind(1, list);
      aside->bind(2, moving[static_cast<std::size_t>(i)]);
      aside->bind(3, -1 - (landing + i));
      if (DbError e = db.run(*aside)) return db_failure<Done>(e);
    }
    // In the same example rows 0, 2, 3 and 5 rank 0 to 3, and ranks from 2 on add 2, giving 0, 1,
    // 4 and 5. The rows set aside are negative and left out of the ranking, so this has to follow
    // the loop above.
    auto close_up = db.cached(
        "UPDATE list_items SET position = -1 - ranked.new FROM "
        "(SELECT position AS old, row_number() OVER (ORDER BY position) - 1 "
        "+ (CASE WHEN row_number() OVER (ORDER BY position) - 1 >= ?2 THEN ?3 ELSE 0 END) AS new "
        "FROM list_items WHERE list_id = ?1 AND position >= 0) AS ranked "
        "WHERE list_items.list_id = ?1 AND list_items.position = ranked.old AND ranked.old <> ranked.new");
    if (!close_up) return db_failure<Done>(statement_not_prepared(db));
    close_up->bind(1, list);
    close_up->bind(2, landing);
    close_up->bind(3, count);
    if (DbError e = db.run(*close_up)) return db_failure<Done>(e);
    if (DbError e = settle_moved_rows(db, list)) return db_failure<Done>(e);
    return {Done{}, {}};
  });
}

// Works for a list of whatever kind and leaves the id counter alone, so ids from before are not
// handed out again.
DbResult<Done> clear_list(Database& db, ListId list) {
  return in_transaction<Done>(db, [&]() -> DbResult<Done> {
    if (DbResult<ListKind> kind = kind_of(db, list); !kind.ok()) return db_failure<Done>(kind.error);
    auto remove = db.cached("DELETE FROM list_items WHERE list_id = ?1");
    if (!remove) return db_failure<Done>(statement_not_prepared(db));
    remove->bind(1, list);
    if (DbError e = db.run(*remove)) return db_failure<Done>(e);
    return {Done{}, {}};
  });
}

DbResult<std::vector<RowItem>> duplicate_items(Database& db, ListId list) { return duplicates_within(db, list); }

// Search and removal share a transaction, so a repeat is still at the row where it was found. The
// first copy of a song stays.
DbResult<std::int64_t> remove_duplicates(Database& db, ListId list) {
  return in_transaction<std::int64_t>(db, [&]() -> DbResult<std::int64_t> {
    DbResult<std::vector<RowItem>> repeated = duplicates_within(db, list);
    if (!repeated.ok()) return db_failure<std::int64_t>(repeated.error);
    return remove_within(db, list, *repeated.value);
  });
}

DbResult<bool> is_favourite(Database& db, const Text& url) {
  DbResult<ListId> favourites = own_list(db, ListKind::Favourites);
  if (!favourites.ok()) return db_failure<bool>(favourites.error);
  auto query = db.cached("SELECT 1 FROM list_items WHERE list_id = ?1 AND url = ?2 LIMIT 1");
  if (!query) return db_failure<bool>(statement_not_prepared(db));
  const std::string stored_url = stored_text(url);
  query->bind(1, *favourites.value);
  query->bind(2, stored_url);
  // false can mean no row or a failed step, so the error is looked at before the answer is given.
  const bool found = query->step();
  if (DbError e = db.error(query->last_code())) return db_failure<bool>(e);
  return {found, {}};
}

// Adding a song that is skipped as a duplicate counts as success. Taking one out removes the rows
// with its address, and it is no error when there are none.
DbResult<Done> set_favourite(Database& db, const Song& song, bool favourite, std::int64_t now_ms) {
  return in_transaction<Done>(db, [&]() -> DbResult<Done> {
    DbResult<ListId> favourites = own_list(db, ListKind::Favourites);
    if (!favourites.ok()) return db_failure<Done>(favourites.error);
    if (favourite) {
      DbResult<AddReport> added = add_within(db, *favourites.value, {song}, std::nullopt, Duplicates::Skip, now_ms);
      if (!added.ok()) return db_failure<Done>(added.error);
      if (added.value->refused > 0) return db_failure<Done>(DbError{SQLITE_CONSTRAINT, "not an http or https address"});
      return {Done{}, {}};
    }
    auto remove = db.cached("DELETE FROM list_items WHERE list_id = ?1 AND url = ?2");
    if (!remove) return db_failure<Done>(statement_not_prepared(db));
    const std::string stored_url = stored_text(song.url);
    remove->bind(1, *favourites.value);
    remove->bind(2, stored_url);
    if (DbError e = db.run(*remove)) return db_failure<Done>(e);
    // Rows may have gone from the middle; with none removed the places are still dense.
    if (db.changes() > 0) {
      if (DbError e = renumber(db, *favourites.value)) return db_failure<Done>(e);
    }
    return {Done{}, {}};
  });
}

// The songs go in front of the queue in their given order, repeats included. With an empty queue
// row 0 is the end, and add_within appends.
DbResult<AddReport> queue_play_next(Database& db, const std::vector<Song>& songs, std::int64_t now_ms) {
  return in_transaction<AddReport>(db, [&]() -> DbResult<AddReport> {
    DbResult<ListId> queue = own_list(db, ListKind::Queue);
    if (!queue.ok()) return db_failure<AddReport>(queue.error);
    return add_within(db, *queue.value, songs, 0, Duplicates::Keep, now_ms);
  });
}

DbResult<AddReport> queue_append(Database& db, const std::vector<Song>& songs, std::int64_t now_ms) {
  return in_transaction<AddReport>(db, [&]() -> DbResult<AddReport> {
    DbResult<ListId> queue = own_list(db, ListKind::Queue);
    if (!queue.ok()) return db_failure<AddReport>(queue.error);
    return add_within(db, *queue.value, songs, std::nullopt, Duplicates::Keep, now_ms);
  });
}

// An empty queue gives an empty optional without an error. Reading and removing share a
// transaction, so a song is not removed without being handed out.
DbResult<std::optional<Song>> queue_take_next(Database& db) {
  using Taken = std::optional<Song>;
  return in_transaction<Taken>(db, [&]() -> DbResult<Taken> {
    DbResult<ListId> queue = own_list(db, ListKind::Queue);
    if (!queue.ok()) return db_failure<Taken>(queue.error);
    auto first =
        db.cached("SELECT service, url, title, singer, lyrics FROM list_items WHERE list_id = ?1 AND position = 0");
    if (!first) return db_failure<Taken>(statement_not_prepared(db));
    first->bind(1, *queue.value);
    if (!first->step()) {
      if (DbError e = db.error(first->last_code())) return db_failure<Taken>(e);
      return {Taken{}, {}};
    }
    Song song = song_from(*first, 0);
    first->reset();
    auto remove = db.cached("DELETE FROM list_items WHERE list_id = ?1 AND position = 0");
    if (!remove) return db_failure<Taken>(statement_not_prepared(db));
    remove->bind(1, *queue.value);
    if (DbError e = db.run(*remove)) return db_failure<Taken>(e);
    // Row 0 is empty now, so row 1 takes -1 and settles at 0, and so on down.
    if (DbError e = shift_rows(db, *queue.value, 1, -1)) return db_failure<Taken>(e);
    return {Taken{std::move(song)}, {}};
  });
}

// Emptying and filling share one transaction, so a failure while adding does not commit the
// emptied queue. If the songs are all refused, the queue ends up empty.
DbResult<AddReport> replace_queue(Database& db, const std::vector<Song>& songs, std::int64_t now_ms) {
  return in_transaction<AddReport>(db, [&]() -> DbResult<AddReport> {
    DbResult<ListId> queue = own_list(db, ListKind::Queue);
    if (!queue.ok()) return db_failure<AddReport>(queue.error);
    auto remove = db.cached("DELETE FROM list_items WHERE list_id = ?1");
    if (!remove) return db_failure<AddReport>(statement_not_prepared(db));
    remove->bind(1, *queue.value);
    if (DbError e = db.run(*remove)) return db_failure<AddReport>(e);
    return add_within(db, *queue.value, songs, std::nullopt, Duplicates::Keep, now_ms);
  });
}

}  // namespace lirova
