// Every song played, with its time, newest first. Row r of the history is
// found through the index at the same cost for any r, like a list's rows.
#pragma once

#include <cstdint>
#include <vector>

#include "library/library_lists.h"
#include "library/sqlite_database.h"
#include "music/song.h"

namespace lirova {

constexpr std::int64_t kDefaultHistoryCap = 10000;

struct HistoryEntry {
  std::int64_t id = 0;
  std::int64_t played_at_ms = 0;
  Song song;
};

// Adds the song as the newest entry and lets go of the oldest beyond cap
// entries (no cap when cap is 0 or less).
DbResult<Done> record_played(Database& db, const Song& song, std::int64_t played_at_ms,
                             std::int64_t cap = kDefaultHistoryCap);
DbResult<std::int64_t> history_size(Database& db);
// Up to count entries from first_row on, newest first.
DbResult<std::vector<HistoryEntry>> history_page(Database& db, std::int64_t first_row, std::int64_t count);
// Where these entries stand now (row and id), newest first; entries gone are
// left out.
DbResult<std::vector<RowItem>> history_rows(Database& db, const std::vector<std::int64_t>& ids);
DbResult<Done> remove_history_entry(Database& db, std::int64_t id);
DbResult<Done> clear_history(Database& db);

}  // namespace lirova
