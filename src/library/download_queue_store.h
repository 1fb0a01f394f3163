// The download queue as the library keeps it: one row an item, written
// whole each time it changes, so that the queue outlives quitting, a crash
// and kill -9.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "library/sqlite_database.h"
#include "music/song.h"

namespace lirova {

enum class QueueState { Queued, Running, Paused, Failed, Finished };

using QueueItemId = std::int64_t;

struct QueueItem {
  QueueItemId id = 0;
  QueueState state = QueueState::Queued;
  Song song;
  std::string folder;  // the folder chosen (UTF-8)
  std::string path;    // the file, once named; empty before
  long long bytes = 0;
  long long total = -1;  // -1 when not known
  std::string etag;
  std::string last_modified;
  int tries = 0;           // since it was added or last retried by hand
  std::string last_error;  // in the user's words (UTF-8); empty when none
  std::int64_t added_at_ms = 0;
  friend bool operator==(const QueueItem&, const QueueItem&) = default;
};

const char* queue_state_name(QueueState state);

// Inserts the item, or replaces the one with its id.
DbResult<Done> save_queue_item(Database& db, const QueueItem& item);
DbResult<Done> delete_queue_item(Database& db, QueueItemId id);
// Every item, oldest first.
DbResult<std::vector<QueueItem>> load_queue_items(Database& db);

}  // namespace lirova
