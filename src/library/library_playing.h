// The song that was playing and where in it, kept so that the next start can
// show it paused there.
#pragma once

#include <cstdint>
#include <optional>

#include "library/library_lists.h"
#include "library/sqlite_database.h"
#include "music/song.h"

namespace lirova {

struct PlayingSong {
  Song song;
  std::int64_t position_ms = 0;
  // The list it was played from and its row there, so that play goes on in
  // that list; nothing for a song from the search results or elsewhere.
  std::optional<ListId> source_list;
  std::int64_t source_row = -1;
};

DbResult<Done> save_playing(Database& db, const PlayingSong& playing);
// Only the position, as playing goes on.
DbResult<Done> save_playing_position(Database& db, std::int64_t position_ms);
DbResult<std::optional<PlayingSong>> load_playing(Database& db);
DbResult<Done> clear_playing(Database& db);

}  // namespace lirova
