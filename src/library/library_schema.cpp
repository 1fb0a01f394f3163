#include "library/library_schema.h"

#include <string>

namespace lirova {
namespace {

// Version 1: favourites and the user's lists, and the history. A list's rows
// are its dense positions (0 to size - 1) in the table's own key, so that a
// row is found at the same cost anywhere in a long list and an import writes
// one tree, not a table and an index. Items keep an id of their own while
// they move (counted per list). The history's seq likewise counts up densely
// from its oldest entry.
constexpr const char* kVersion1 = R"sql(
CREATE TABLE lists(
  list_id INTEGER PRIMARY KEY,
  kind TEXT NOT NULL,
  name TEXT NOT NULL,
  created_at INTEGER NOT NULL DEFAULT 0,
  next_item_id INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE list_items(
  list_id INTEGER NOT NULL REFERENCES lists(list_id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  item_id INTEGER NOT NULL,
  service TEXT NOT NULL,
  url TEXT NOT NULL,
  title TEXT NOT NULL,
  singer TEXT NOT NULL,
  lyrics TEXT NOT NULL,
  added_at INTEGER NOT NULL,
  PRIMARY KEY(list_id, position)
) WITHOUT ROWID;
CREATE TABLE history(
  entry_id INTEGER PRIMARY KEY,
  seq INTEGER NOT NULL,
  played_at INTEGER NOT NULL,
  service TEXT NOT NULL,
  url TEXT NOT NULL,
  title TEXT NOT NULL,
  singer TEXT NOT NULL,
  lyrics TEXT NOT NULL
);
CREATE INDEX history_by_seq ON history(seq);
INSERT INTO lists(kind, name) VALUES('favourites', '我喜欢');
)sql";

// Version 2: the play queue (a list of its own kind) and the song that was
// playing, with its place, to be shown paused on the next start.
constexpr const char* kVersion2 = R"sql(
INSERT INTO lists(kind, name) VALUES('queue', '播放队列');
CREATE UNIQUE INDEX lists_one_of_each_own_kind ON lists(kind) WHERE kind <> 'user';
CREATE TABLE playing(
  only_row INTEGER PRIMARY KEY CHECK(only_row = 1),
  service TEXT NOT NULL,
  url TEXT NOT NULL,
  title TEXT NOT NULL,
  singer TEXT NOT NULL,
  lyrics TEXT NOT NULL,
  position_ms INTEGER NOT NULL,
  source_list INTEGER REFERENCES lists(list_id) ON DELETE SET NULL,
  source_row INTEGER NOT NULL
);
)sql";

// Version 3: the download queue. Every item stays until the user removes it,
// finished ones too, so that a song saved once is not fetched again. path is
// the file being written (empty until the answer named its type); bytes is
// how much its part file held when last recorded, the part file itself
// being the truth; etag and last_modified are what a resume sends back.
constexpr const char* kVersion3 = R"sql(
CREATE TABLE download_queue(
  item_id INTEGER PRIMARY KEY,
  state TEXT NOT NULL,
  service TEXT NOT NULL,
  url TEXT NOT NULL,
  title TEXT NOT NULL,
  singer TEXT NOT NULL,
  lyrics TEXT NOT NULL,
  folder TEXT NOT NULL,
  path TEXT NOT NULL,
  bytes INTEGER NOT NULL,
  total INTEGER NOT NULL,
  etag TEXT NOT NULL,
  last_modified TEXT NOT NULL,
  tries INTEGER NOT NULL,
  last_error TEXT NOT NULL,
  added_at INTEGER NOT NULL
);
CREATE INDEX download_queue_by_url ON download_queue(url);
)sql";

// Version 4: a list's items in a plain table, found by an index on their
// place. A table keyed by the place held each whole row in its key's tree,
// which SQLite splits at far more cost than it appends to a table: an
// import of 100,000 songs took twice a bare insert. Rows are carried over
// as they were, every field, in list order.
constexpr const char* kVersion4 = R"sql(
CREATE TABLE list_items_by_row(
  list_id INTEGER NOT NULL REFERENCES lists(list_id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  item_id INTEGER NOT NULL,
  service TEXT NOT NULL,
  url TEXT NOT NULL,
  title TEXT NOT NULL,
  singer TEXT NOT NULL,
  lyrics TEXT NOT NULL,
  added_at INTEGER NOT NULL
);
INSERT INTO list_items_by_row(list_id, position, item_id, service, url, title, singer, lyrics, added_at)
  SELECT list_id, position, item_id, service, url, title, singer, lyrics, added_at FROM list_items
  ORDER BY list_id, position;
DROP TABLE list_items;
ALTER TABLE list_items_by_row RENAME TO list_items;
CREATE UNIQUE INDEX list_items_by_place ON list_items(list_id, position);
)sql";

}  // namespace

const char* library_schema_step(int version) {
  switch (version) {
    case 1: return kVersion1;
    case 2: return kVersion2;
    case 3: return kVersion3;
    case 4: return kVersion4;
    default: return nullptr;
  }
}

DbError configure_library_connection(Database& db) {
  // journal_mode is the first statement to read the file, so a file that is
  // no database at all fails here.
  if (DbError e = db.exec("PRAGMA journal_mode=WAL")) return e;
  return db.exec("PRAGMA foreign_keys=ON; PRAGMA synchronous=FULL; PRAGMA trusted_schema=OFF");
}

SchemaOutcome bring_schema_up_to_date(Database& db, int target) {
  SchemaOutcome outcome;
  DbResult<std::int64_t> version = db.single_integer("PRAGMA user_version");
  if (!version.ok()) {
    outcome.error = version.error;
    return outcome;
  }
  outcome.found = outcome.now = static_cast<int>(*version.value);
  if (outcome.found > kLibrarySchemaVersion) {
    outcome.error =
        DbError{1, "the library was written by a newer Lirova (schema version " + std::to_string(outcome.found) + ")"};
    return outcome;
  }
  if (target > kLibrarySchemaVersion) target = kLibrarySchemaVersion;
  for (int next = outcome.found + 1; next <= target; ++next) {
    Transaction transaction(db);
    if (transaction.begun()) {
      outcome.error = transaction.begun();
      return outcome;
    }
    const std::string set_version = "PRAGMA user_version=" + std::to_string(next);
    if (DbError e = db.exec(library_schema_step(next)); e) {
      outcome.error = e;
      return outcome;
    }
    if (DbError e = db.exec(set_version.c_str()); e) {
      outcome.error = e;
      return outcome;
    }
    if (DbError e = transaction.commit(); e) {
      outcome.error = e;
      return outcome;
    }
    outcome.now = next;
  }
  return outcome;
}

}  // namespace lirova
