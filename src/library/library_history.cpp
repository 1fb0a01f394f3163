/*
 * Keeps the played songs in the history table, numbered by seq without gaps, so that a row counted
 * from the newest turns into a seq by one subtraction. Recording adds a song above the newest seq
 * and trims from the oldest end; removing an entry closes the gap it leaves. The page and row
 * look-ups rely on that density, so a change that deletes from the middle has to renumber in the
 * same transaction. The lowest seq need not be 0: trimming and removals can move it up.
 */
#include "library/library_history.h"

#include <sqlite3.h>

#include <algorithm>
#include <utility>

#include "library/library_lists.h"

namespace lirova {
namespace {

// The newest entry's seq; -1 when the history is empty. Seqs are dense from
// the oldest entry up, so row r is seq newest - r.
DbResult<std::int64_t> newest_seq(Database& db) {
  // With nothing stored, -1 makes the first recorded song seq 0.
  auto query = db.cached("SELECT coalesce(max(seq), -1) FROM history");
  if (!query) return db_failure<std::int64_t>(statement_not_prepared(db));
  if (!query->step()) return db_failure<std::int64_t>(db.error(query->last_code()));
  return {query->integer(0), {}};
}

// Runs body between begin and commit. begun() gives the error of a failed start, and an error from
// body returns before commit is reached.
template <class Body>
DbResult<Done> in_transaction(Database& db, Body body) {
  Transaction transaction(db);
  if (transaction.begun()) return db_failure<Done>(transaction.begun());
  if (DbError e = body()) return db_failure<Done>(e);
  if (DbError e = transaction.commit()) return db_failure<Done>(e);
  return {Done{}, {}};
}

}  // namespace

// Reading the newest seq and inserting above it share one transaction, so the number is still free
// when it is used. A song played twice gets two entries.
DbResult<Done> record_played(Database& db, const Song& song, std::int64_t played_at_ms, std::int64_t cap) {
  return in_transaction(db, [&]() -> DbError {
    DbResult<std::int64_t> newest = newest_seq(db);
    if (!newest.ok()) return newest.error;
    const std::int64_t seq = *newest.value + 1;
    auto insert = db.cached(
        "INSERT INTO history(seq, played_at, service, url, title, singer, lyrics) "
        "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    if (!insert) return statement_not_prepared(db);
    const std::string service = stored_text(song.service), url = stored_text(song.url), title = stored_text(song.title),
                      singer = stored_text(song.singer), lyrics = stored_text(song.lyrics);
    insert->bind(1, seq);
    insert->bind(2, played_at_ms);
    insert->bind(3, service);
    insert->bind(4, url);
    insert->bind(5, title);
    insert->bind(6, singer);
    insert->bind(7, lyrics);
    if (DbError e = db.run(*insert)) return e;
    if (cap > 0) {
      // The oldest go; the rest keep their seqs, still dense.
      auto trim = db.cached("DELETE FROM history WHERE seq <= ?1");
      if (!trim) return statement_not_prepared(db);
      // With cap 3 and seqs 0 to 2, the new song is seq 3 and the rows up to seq 0 go, leaving 1
      // to 3.
      trim->bind(1, seq - cap);
      if (DbError e = db.run(*trim)) return e;
    }
    return {};
  });
}

DbResult<std::int64_t> history_size(Database& db) {
  // Dense seqs: the size is newest - oldest + 1, two steps down the index.
  auto query = db.cached("SELECT coalesce(max(seq) - min(seq) + 1, 0) FROM history");
  if (!query) return db_failure<std::int64_t>(statement_not_prepared(db));
  if (!query->step()) return db_failure<std::int64_t>(db.error(query->last_code()));
  return {query->integer(0), {}};
}

DbResult<std::vector<HistoryEntry>> history_page(Database& db, std::int64_t first_row, std::int64_t count) {
  using Entries = std::vector<HistoryEntry>;
  DbResult<std::int64_t> newest = newest_seq(db);
  if (!newest.ok()) return db_failure<Entries>(newest.error);
  auto query = db.cached(
      "SELECT entry_id, played_at, service, url, title, singer, lyrics FROM history "
      "WHERE seq <= ?1 ORDER BY seq DESC LIMIT ?2");
  if (!query) return db_failure<Entries>(statement_not_prepared(db));
  // With newest 41, first_row 10 starts at seq 31. A first_row past the oldest entry finds
  // nothing.
  query->bind(1, *newest.value - std::max<std::int64_t>(first_row, 0));
  // SQLite reads a negative LIMIT as no limit, so a negative count is raised to 0.
  query->bind(2, std::max<std::int64_t>(count, 0));
  Entries entries;
  while (query->step()) {
    HistoryEntry entry;
    entry.id = query->integer(0);
    entry.played_at_ms = query->integer(1);
    entry.song.service = text_from_store(query->text(2));
    entry.song.url = text_from_store(query->text(3));
    entry.song.title = text_from_store(query->text(4));
    entry.song.singer = text_from_store(query->text(5));
    entry.song.lyrics = text_from_store(query->text(6));
    entries.push_back(std::move(entry));
  }
  if (DbError e = db.error(query->last_code())) return db_failure<Entries>(e);
  return {std::move(entries), {}};
}

DbResult<std::vector<RowItem>> history_rows(Database& db, const std::vector<std::int64_t>& ids) {
  using Found = std::vector<RowItem>;
  DbResult<std::int64_t> newest = newest_seq(db);
  if (!newest.ok()) return db_failure<Found>(newest.error);
  auto find = db.cached("SELECT seq FROM history WHERE entry_id = ?1");
  if (!find) return db_failure<Found>(statement_not_prepared(db));
  Found found;
  for (const std::int64_t id : ids) {
    // A statement that has been stepped must be reset before it takes new bindings.
    find->reset();
    find->bind(1, id);
    if (find->step())
      found.push_back(RowItem{*newest.value - find->integer(0), id});
    else if (DbError e = db.error(find->last_code()))
      return db_failure<Found>(e);
  }
  // The ids come in the caller's order; an id given twice is found twice.
  std::sort(found.begin(), found.end(), [](const RowItem& a, const RowItem& b) { return a.row < b.row; });
  return {std::move(found), {}};
}

DbResult<Done> remove_history_entry(Database& db, std::int64_t id) {
  return in_transaction(db, [&]() -> DbError {
    auto find = db.cached("SELECT seq FROM history WHERE entry_id = ?1");
    if (!find) return statement_not_prepared(db);
    find->bind(1, id);
    if (!find->step()) return db.error(find->last_code());  // gone already: nothing to do
    const std::int64_t seq = find->integer(0);
    // The seq is copied out above, since a reset statement has no row left to read; the read ends
    // before its row is deleted.
    find->reset();
    auto remove = db.cached("DELETE FROM history WHERE entry_id = ?1");
    if (!remove) return statement_not_prepared(db);
    remove->bind(1, id);
    if (DbError e = db.run(*remove)) return e;
    // The shorter side closes the gap: the newer entries step down, or the
    // older ones up.
    auto ends = db.cached("SELECT coalesce(min(seq), 0), coalesce(max(seq), 0) FROM history");
    if (!ends) return statement_not_prepared(db);
    if (!ends->step()) return db.error(ends->last_code());
    // Of seqs 0 to 9, removing 7 moves 8 and 9 down (2 <= 7); removing 2 moves 0 and 1 up (7 > 2),
    // and the history then starts at 1.
    const bool newer_fewer = ends->integer(1) - seq <= seq - ends->integer(0);
    ends->reset();
    auto close_up = newer_fewer ? db.cached("UPDATE history SET seq = seq - 1 WHERE seq > ?1")
                                : db.cached("UPDATE history SET seq = seq + 1 WHERE seq < ?1");
    if (!close_up) return statement_not_prepared(db);
    close_up->bind(1, seq);
    return db.run(*close_up);
  });
}

// The next song recorded starts again at seq 0.
DbResult<Done> clear_history(Database& db) {
  return in_transaction(db, [&]() -> DbError { return db.exec("DELETE FROM history"); });
}

}  // namespace lirova
