/*
 * Stores download queue items as rows of the download_queue table and reads them back. A save
 * writes the whole item under its id, and a load rebuilds the items in id order, so the column
 * lists, bind numbers and read indexes have to change together. The song's texts are converted to
 * the stored form on the way in and back on the way out, while the other strings pass through
 * unchanged. Failures come back inside the DbResult.
 */
#include "library/download_queue_store.h"

#include <utility>

#include "library/library_lists.h"

namespace lirova {
namespace {

// The reverse of queue_state_name; a state needs its name in both. A name not listed here reads as
// Queued.
QueueState state_from_name(const std::string& name) {
  if (name == "running") return QueueState::Running;
  if (name == "paused") return QueueState::Paused;
  if (name == "failed") return QueueState::Failed;
  if (name == "finished") return QueueState::Finished;
  return QueueState::Queued;
}

}  // namespace

const char* queue_state_name(QueueState state) {
  switch (state) {
    case QueueState::Queued: return "queued";
    case QueueState::Running: return "running";
    case QueueState::Paused: return "paused";
    case QueueState::Failed: return "failed";
    case QueueState::Finished: return "finished";
  }
  // Reached for a value outside the enum; gives the name state_from_name falls back to.
  return "queued";
}

// Replacing swaps out the whole row, so the caller passes the complete item and not just the
// fields that changed.
DbResult<Done> save_queue_item(Database& db, const QueueItem& item) {
  auto upsert = db.cached(
      "INSERT OR REPLACE INTO download_queue(item_id, state, service, url, title, singer, lyrics, folder, path, "
      "bytes, total, etag, last_modified, tries, last_error, added_at) "
      "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)");
  if (!upsert) return db_failure<Done>(statement_not_prepared(db));
  // Named locals keep the converted texts alive until the statement has run.
  const std::string service = stored_text(item.song.service), url = stored_text(item.song.url),
                    title = stored_text(item.song.title), singer = stored_text(item.song.singer),
                    lyrics = stored_text(item.song.lyrics);
  upsert->bind(1, item.id);
  upsert->bind(2, std::string_view(queue_state_name(item.state)));
  upsert->bind(3, service);
  upsert->bind(4, url);
  upsert->bind(5, title);
  upsert->bind(6, singer);
  upsert->bind(7, lyrics);
  upsert->bind(8, item.folder);
  upsert->bind(9, item.path);
  upsert->bind(10, static_cast<std::int64_t>(item.bytes));
  upsert->bind(11, static_cast<std::int64_t>(item.total));
  upsert->bind(12, item.etag);
  upsert->bind(13, item.last_modified);
  upsert->bind(14, static_cast<std::int64_t>(item.tries));
  upsert->bind(15, item.last_error);
  upsert->bind(16, item.added_at_ms);
  if (DbError e = db.run(*upsert)) return db_failure<Done>(std::move(e));
  return {Done{}, {}};
}

// An id without a row deletes nothing, which SQLite does not count as an error.
DbResult<Done> delete_queue_item(Database& db, QueueItemId id) {
  auto remove = db.cached("DELETE FROM download_queue WHERE item_id = ?1");
  if (!remove) return db_failure<Done>(statement_not_prepared(db));
  remove->bind(1, id);
  if (DbError e = db.run(*remove)) return db_failure<Done>(std::move(e));
  return {Done{}, {}};
}

DbResult<std::vector<QueueItem>> load_queue_items(Database& db) {
  using Items = std::vector<QueueItem>;
  auto query = db.cached(
      "SELECT item_id, state, service, url, title, singer, lyrics, folder, path, bytes, total, etag, last_modified, "
      "tries, last_error, added_at FROM download_queue ORDER BY item_id");
  if (!query) return db_failure<Items>(statement_not_prepared(db));
  Items items;
  while (query->step()) {
    QueueItem item;
    item.id = query->integer(0);
    item.state = state_from_name(query->text(1));
    item.song.service = text_from_store(query->text(2));
    item.song.url = text_from_store(query->text(3));
    item.song.title = text_from_store(query->text(4));
    item.song.singer = text_from_store(query->text(5));
    item.song.lyrics = text_from_store(query->text(6));
    item.folder = query->text(7);
    item.path = query->text(8);
    item.bytes = query->integer(9);
    item.total = query->integer(10);
    item.etag = query->text(11);
    item.last_modified = query->text(12);
    item.tries = static_cast<int>(query->integer(13));
    item.last_error = query->text(14);
    item.added_at_ms = query->integer(15);
    items.push_back(std::move(item));
  }
  // step() returns false after the last row and on a failure alike. The code tells them apart, and
  // a failed read gives up the items gathered so far.
  if (DbError e = db.error(query->last_code())) return db_failure<Items>(std::move(e));
  return {std::move(items), {}};
}

}  // namespace lirova
