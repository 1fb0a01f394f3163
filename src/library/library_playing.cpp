/*
 * Keeps one playing song in the table "playing", so that it can be read back later with its
 * position and the list it came from. A full save writes the whole row, later position saves touch
 * one column of it, and loading turns the row back into a PlayingSong. Text passes through
 * stored_text on the way in and text_from_store on the way out. Failures come back as values in
 * the DbResult.
 */
#include "library/library_playing.h"

#include <sqlite3.h>

#include <string>
#include <utility>

namespace lirova {
namespace {

// One statement is one transaction of its own in SQLite.
DbResult<Done> done_or(DbError e) {
  if (e) return db_failure<Done>(std::move(e));
  return {Done{}, {}};
}

}  // namespace

DbResult<Done> save_playing(Database& db, const PlayingSong& playing) {
  // only_row is 1 on each save, so with a unique key there the new song replaces the old one. The
  // inner SELECT gives NULL when list ?7 no longer exists, so the song is still saved, but without
  // a source.
  auto upsert = db.cached(
      "INSERT OR REPLACE INTO playing(only_row, service, url, title, singer, lyrics, position_ms, source_list, "
      "source_row) VALUES(1, ?1, ?2, ?3, ?4, ?5, ?6, "
      "(SELECT list_id FROM lists WHERE list_id = ?7), ?8)");
  if (!upsert) return db_failure<Done>(statement_not_prepared(db));
  const std::string service = stored_text(playing.song.service), url = stored_text(playing.song.url),
                    title = stored_text(playing.song.title), singer = stored_text(playing.song.singer),
                    lyrics = stored_text(playing.song.lyrics);
  upsert->bind(1, service);
  upsert->bind(2, url);
  upsert->bind(3, title);
  upsert->bind(4, singer);
  upsert->bind(5, lyrics);
  // A negative position is stored as 0: -250 becomes 0, 4000 stays 4000.
  upsert->bind(6, std::max<std::int64_t>(playing.position_ms, 0));
  if (playing.source_list) {
    upsert->bind(7, *playing.source_list);
  } else {
    upsert->bind_null(7);
  }
  upsert->bind(8, playing.source_list ? playing.source_row : -1);
  return done_or(db.run(*upsert));
}

DbResult<Done> save_playing_position(Database& db, std::int64_t position_ms) {
  // Needs no WHERE, as the table is meant to hold one row. With no song saved it changes nothing
  // and still succeeds.
  auto update = db.cached("UPDATE playing SET position_ms = ?1");
  if (!update) return db_failure<Done>(statement_not_prepared(db));
  update->bind(1, std::max<std::int64_t>(position_ms, 0));
  return done_or(db.run(*update));
}

DbResult<std::optional<PlayingSong>> load_playing(Database& db) {
  using Loaded = std::optional<PlayingSong>;
  auto query =
      db.cached("SELECT service, url, title, singer, lyrics, position_ms, source_list, source_row FROM playing");
  if (!query) return db_failure<Loaded>(statement_not_prepared(db));
  // No row can mean an empty table or a failed read; the last code tells them apart, and an empty
  // table is a success holding nothing.
  if (!query->step()) {
    if (DbError e = db.error(query->last_code())) return db_failure<Loaded>(e);
    return {Loaded{}, {}};
  }
  PlayingSong playing;
  playing.song.service = text_from_store(query->text(0));
  playing.song.url = text_from_store(query->text(1));
  playing.song.title = text_from_store(query->text(2));
  playing.song.singer = text_from_store(query->text(3));
  playing.song.lyrics = text_from_store(query->text(4));
  playing.position_ms = query->integer(5);
  // A row number means nothing without its list, so for a NULL list source_row keeps its default
  // of -1, even if the table holds another number.
  if (!query->is_null(6)) {
    playing.source_list = query->integer(6);
    playing.source_row = query->integer(7);
  }
  return {Loaded{std::move(playing)}, {}};
}

DbResult<Done> clear_playing(Database& db) { return done_or(db.exec("DELETE FROM playing")); }

}  // namespace lirova
