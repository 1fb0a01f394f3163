// History, the playing song, and that both outlive a restart.
#include <gtest/gtest.h>

#include "library/library_history.h"
#include "library/library_playing.h"
#include "library/library_test_support.h"

namespace lirova {
namespace {

using testing::library_song;
using testing::LibraryInFolder;

// Collects the titles page by page until a page comes back short. With the default of 2, five
// entries arrive as 2, 2 and 1, and four as 2, 2 and an empty page. Small pages make the reading
// cross page borders, where a skipped or repeated row would show. The total must also match the
// stored size.
std::vector<std::string> history_titles(Database& db, std::int64_t page = 2) {
  std::vector<std::string> titles;
  for (std::int64_t first = 0;; first += page) {
    DbResult<std::vector<HistoryEntry>> entries = history_page(db, first, page);
    // EXPECT doesn't stop the function, so a failed page is read as empty here and ends the loop
    // below.
    EXPECT_TRUE(entries.ok());
    for (const HistoryEntry& entry : entries.value.value_or(std::vector<HistoryEntry>{})) {
      titles.push_back(entry.song.title);
    }
    // The failure is tested first, because a failed result has no value to take a size from.
    if (!entries.ok() || static_cast<std::int64_t>(entries.value->size()) < page) break;
  }
  EXPECT_EQ(*history_size(db).value, static_cast<std::int64_t>(titles.size()));
  return titles;
}

TEST(LibraryHistory, NewestFirstCappedAndRemovedOneByOne) {
  LibraryInFolder library;
  // The last argument caps the history at 5, so seven plays leave songs 3 to 7.
  for (int n = 1; n <= 7; ++n) ASSERT_TRUE(record_played(library.db, library_song(n), 1000 + n, 5).ok());
  EXPECT_EQ(history_titles(library.db), (std::vector<std::string>{"Song 7", "Song 6", "Song 5", "Song 4", "Song 3"}));
  const HistoryEntry newest = history_page(library.db, 0, 1).value->at(0);
  EXPECT_EQ(newest.played_at_ms, 1007);
  EXPECT_EQ(newest.song, library_song(7));

  // One near each end, and one in the middle: the rows stay in order.
  for (std::int64_t row : {1, 3, 1}) {
    // The row is looked up anew each time because removals shift the later ones. From 7, 6, 5, 4,
    // 3, row 1 takes out 6, row 3 then takes out 3, and row 1 takes out 5.
    const HistoryEntry entry = history_page(library.db, row, 1).value->at(0);
    ASSERT_TRUE(remove_history_entry(library.db, entry.id).ok());
  }
  EXPECT_EQ(history_titles(library.db), (std::vector<std::string>{"Song 7", "Song 4"}));
  // Removing an id that isn't there counts as success, so a caller needn't check first.
  EXPECT_TRUE(remove_history_entry(library.db, 12345).ok()) << "gone already";

  // The same song played again is a new entry; no cap keeps everything.
  for (int n = 0; n < 3; ++n) ASSERT_TRUE(record_played(library.db, library_song(1), 2000 + n, 0).ok());
  // The two entries left above and three plays of song 1.
  EXPECT_EQ(history_titles(library.db).size(), 5u);
  library.reopen();
  EXPECT_EQ(history_titles(library.db).front(), "Song 1");
  ASSERT_TRUE(clear_history(library.db).ok());
  EXPECT_TRUE(history_titles(library.db).empty());
}

TEST(LibraryPlaying, TheSongAndItsPlaceOutliveARestart) {
  LibraryInFolder library;
  // The read itself succeeds and the optional inside is empty, so "nothing playing" is not an
  // error.
  EXPECT_FALSE(load_playing(library.db).value->has_value());
  const ListId mine = library.user_list();
  PlayingSong playing{library_song(3), 61500, mine, 2};
  playing.song.title = gbk("晴天");
  ASSERT_TRUE(save_playing(library.db, playing).ok());
  // Changes only the position, from 61500 to 75000; the song, list and row saved before must stay.
  ASSERT_TRUE(save_playing_position(library.db, 75000).ok());
  library.reopen();
  std::optional<PlayingSong> loaded = *load_playing(library.db).value;
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->song, playing.song);
  EXPECT_EQ(loaded->position_ms, 75000);
  EXPECT_EQ(loaded->source_list, mine);
  EXPECT_EQ(loaded->source_row, 2);

  // Its list deleted, the song stays, from nowhere.
  ASSERT_TRUE(delete_list(library.db, mine).ok());
  loaded = *load_playing(library.db).value;
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(loaded->source_list);
  // Without a source list the row means nothing, so it goes back to -1 as well.
  EXPECT_EQ(loaded->source_row, -1);
  // No list has this id, yet the save succeeds and the song is kept without a source.
  ASSERT_TRUE(save_playing(library.db, PlayingSong{library_song(4), 0, 424242, 9}).ok())
      << "a list that is gone is no source";
  EXPECT_FALSE((*load_playing(library.db).value)->source_list);
  ASSERT_TRUE(clear_playing(library.db).ok());
  EXPECT_FALSE(load_playing(library.db).value->has_value());
}

}  // namespace
}  // namespace lirova
