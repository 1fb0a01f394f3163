/*
 * Checks which row of a song list comes next or came before, in list order, repeat-one and
 * shuffle. PlayOrder answers questions about rows, and play moves when the caller passes a row to
 * move_to. It follows songs by address, so its place and its history survive rows being inserted,
 * appended or cleared. The shuffle tests therefore loop over next and move_to until next gives -1,
 * with a scripted source supplying the draws.
 */
#include "music/play_order.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "song_fixtures.h"

namespace lirova {
namespace {

using testing::append_songs;
using testing::ScriptedRandom;

// For next and previous, -1 means there is no such row.
struct StepCase {
  PlayMode mode;
  bool users_skip;
  std::ptrdiff_t current;  // -1: nothing played yet
  std::ptrdiff_t next;
  std::ptrdiff_t previous;
};

TEST(PlayOrderTest, NextPreviousAndPeekInListOrderAndRepeatOne) {
  // The list has rows 0 to 4. Repeat-one at row 2 gives row 2 again when the song ends, but row 3
  // when the user skips. At row 4 a skip finds nothing, as the list does not wrap round. With
  // nothing played yet, list order starts at row 0 while repeat-one has nothing to repeat.
  const StepCase cases[] = {
      {PlayMode::ListOrder, false, -1, 0, -1},  {PlayMode::ListOrder, false, 0, 1, -1},
      {PlayMode::ListOrder, false, 2, 3, 1},    {PlayMode::ListOrder, false, 4, -1, 3},
      {PlayMode::ListOrder, true, 4, -1, 3},    {PlayMode::RepeatOne, false, 2, 2, 1},
      {PlayMode::RepeatOne, false, -1, -1, -1}, {PlayMode::RepeatOne, true, 2, 3, 1},
      {PlayMode::RepeatOne, true, 4, -1, 3},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << static_cast<int>(c.mode) << " skip " << c.users_skip << " at "
                                      << c.current);
    SongList list;
    append_songs(list, 1, 5);
    ScriptedRandom random;
    PlayOrder order(list, random.source());
    if (c.current >= 0) order.move_to(c.current);
    EXPECT_EQ(order.current(), c.current);

    // A peek must agree with the real question for the same mode: exists is false exactly where
    // the row is -1.
    const PlayOrder::Peek next = order.peek_next(c.mode, c.users_skip);
    EXPECT_EQ(next.exists, c.next >= 0);
    EXPECT_EQ(next.row, c.next);
    const PlayOrder::Peek previous = order.peek_previous(c.mode);
    EXPECT_EQ(previous.exists, c.previous >= 0);
    EXPECT_EQ(previous.row, c.previous);
    EXPECT_EQ(order.next(c.mode, c.users_skip), c.next);
    EXPECT_EQ(order.previous(c.mode), c.previous);
    EXPECT_EQ(order.current(), c.current) << "asking moves nothing";
    EXPECT_EQ(*random.draws, 0) << "no draw outside shuffle";
  }
}

TEST(PlayOrderTest, ShufflePlaysEverySongOnceInTheDrawnOrderThenStops) {
  SongList list;
  append_songs(list, 1, 5);
  ScriptedRandom random;
  PlayOrder order(list, random.source());
  order.move_to(2);
  // Row 2 counts as played from the start, so four rows are left to draw.
  std::set<std::ptrdiff_t> played{2};
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(order.peek_next(PlayMode::Shuffle, false).exists);
    // The numbers 0, 7, 14 and 21 soon exceed the count of rows left, which is 4, 3, 2 and then 1.
    // The row drawn must still be one that has not played.
    random.script->push_back(static_cast<std::size_t>(i) * 7);
    const std::ptrdiff_t row = order.next(PlayMode::Shuffle, false);
    ASSERT_GE(row, 0);
    EXPECT_TRUE(played.insert(row).second) << "row " << row << " again before every row has played";
    order.move_to(row);
  }
  EXPECT_FALSE(order.peek_next(PlayMode::Shuffle, false).exists);
  // A user's skip does not start a new round once every row has played.
  EXPECT_EQ(order.next(PlayMode::Shuffle, true), -1);
  EXPECT_EQ(*random.draws, 4) << "a peek draws nothing";

  // The same script gives the same order.
  ScriptedRandom again;
  PlayOrder second(list, again.source());
  ScriptedRandom first_run;
  PlayOrder first(list, first_run.source());
  // Neither order has a place yet, so five steps draw the whole list. Both sides get the same
  // number before each step, and a difference would mean the draw depends on something besides the
  // script and the history.
  for (int i = 0; i < 5; ++i) {
    again.script->push_back(3);
    first_run.script->push_back(3);
    const std::ptrdiff_t a = first.next(PlayMode::Shuffle, false);
    const std::ptrdiff_t b = second.next(PlayMode::Shuffle, false);
    EXPECT_EQ(a, b);
    first.move_to(a);
    second.move_to(b);
  }
}

TEST(PlayOrderTest, ShufflePreviousWalksBackSkippingSongsTheListLostAndThoseComeBackUnplayed) {
  SongList list;
  append_songs(list, 1, 6);
  PlayOrder order(list, ScriptedRandom{}.source());
  // The history is now rows 4, 1, 5, 0. Going back to 5 takes 0 off it, and going back to 1 takes
  // 5 off, which leaves 4 and 1 as played.
  for (const std::ptrdiff_t row : {4, 1, 5, 0}) order.move_to(row);
  EXPECT_TRUE(order.peek_previous(PlayMode::Shuffle).exists);
  EXPECT_EQ(order.previous(PlayMode::Shuffle), 5);
  order.move_to(5);
  EXPECT_EQ(order.previous(PlayMode::Shuffle), 1);
  order.move_to(1);
  // Row 0 and row 5 left the history: they are unplayed again.
  std::set<std::ptrdiff_t> left;
  for (std::ptrdiff_t row = order.next(PlayMode::Shuffle, false); row >= 0;
       row = order.next(PlayMode::Shuffle, false)) {
    left.insert(row);
    // Moving to the row is what marks it as played, and so what lets the loop run out.
    order.move_to(row);
  }
  EXPECT_EQ(left, (std::set<std::ptrdiff_t>{0, 2, 3, 5}));

  // A list that lost the earlier songs: previous steps over them.
  SongList other;
  append_songs(other, 1, 3);
  PlayOrder walk(other, ScriptedRandom{}.source());
  for (const std::ptrdiff_t row : {0, 1, 2}) walk.move_to(row);
  other.clear();
  std::vector<Song> page{testing::song(1), testing::song(9), testing::song(3)};
  // The new rows hold songs 1, 9 and 3, where the history has songs 1, 2 and 3.
  other.append(std::move(page), 100);
  EXPECT_EQ(walk.current(), 2) << "found again by its address";
  EXPECT_EQ(walk.previous(PlayMode::Shuffle), 0) << "song 2 is gone: back to song 1";
  // In shuffle, previous itself steps back through the history: asked again without a move in
  // between, it goes on from song 1 and finds nothing earlier.
  EXPECT_EQ(walk.previous(PlayMode::Shuffle), -1);
}

TEST(PlayOrderTest, PagesAppendedMidPlayAreFollowed) {
  SongList list;
  append_songs(list, 1, 2);
  ScriptedRandom random;
  PlayOrder order(list, random.source());
  order.move_to(1);
  EXPECT_EQ(order.next(PlayMode::ListOrder, false), -1);
  order.move_to(0);
  // Songs 3 and 4 become rows 2 and 3, so row 1 is no longer the last.
  append_songs(list, 3, 4);
  order.move_to(1);
  EXPECT_EQ(order.next(PlayMode::ListOrder, false), 2);
  // Shuffle draws among the new rows too; row 0 and 1 have played.
  std::set<std::ptrdiff_t> drawn;
  for (std::ptrdiff_t row = order.next(PlayMode::Shuffle, false); row >= 0;
       row = order.next(PlayMode::Shuffle, false)) {
    drawn.insert(row);
    order.move_to(row);
    // Song 5 arrives as row 4 after the first draw, and the draws that follow have to include it.
    if (drawn.size() == 1) append_songs(list, 5, 5);
  }
  EXPECT_EQ(drawn, (std::set<std::ptrdiff_t>{2, 3, 4}));
}

// Another service's rows going in between: play stays on its song, goes on
// to the row below it now, and shuffle neither repeats nor loses a song.
TEST(PlayOrderTest, RowsInsertedBetweenAreFollowedByTheirSongs) {
  SongList list;
  append_songs(list, 1, 3);
  ScriptedRandom random;
  PlayOrder order(list, random.source());
  order.move_to(1);  // song 2
  // The numbers are rows in the finished list: songs 10, 1, 11, 2, 3, 12. Song 2 moves from row 1
  // to row 3, with song 11 above it and song 3 below.
  list.insert({0, 2, 5}, {testing::song(10), testing::song(11), testing::song(12)});
  EXPECT_EQ(order.current(), 3);
  EXPECT_EQ(list.at(3)->url, testing::song(2).url);
  EXPECT_EQ(order.next(PlayMode::ListOrder, false), 4);
  EXPECT_EQ(order.previous(PlayMode::ListOrder), 2);
  // Collected by address, since the check is about songs and not about the rows they now stand in.
  std::set<Text> drawn;
  for (std::ptrdiff_t row = order.next(PlayMode::Shuffle, false); row >= 0;
       row = order.next(PlayMode::Shuffle, false)) {
    EXPECT_TRUE(drawn.insert(list.at(row)->url).second);
    order.move_to(row);
  }
  EXPECT_EQ(drawn.size(), 5u);  // every song but the one that played
}

TEST(PlayOrderTest, AClearedListStartsOverFromItsFirstRowAndKeepsWhatPlayedOutOfShuffle) {
  SongList list;
  append_songs(list, 1, 5);
  PlayOrder order(list, ScriptedRandom{}.source());
  // Row 3 holds song 4, the one song this test plays before clearing the list.
  order.move_to(3);
  list.clear();
  EXPECT_EQ(order.current(), -1);
  EXPECT_EQ(order.next(PlayMode::ListOrder, false), -1) << "an empty list has nothing";
  list.append({testing::song(7), testing::song(4), testing::song(8)}, 100);
  EXPECT_EQ(order.current(), 1) << "the song playing is in the new list";
  list.clear();
  list.append({testing::song(7), testing::song(8)}, 100);
  // With song 4 absent there is no place in the list, so list order begins at row 0.
  EXPECT_EQ(order.current(), -1);
  EXPECT_EQ(order.next(PlayMode::ListOrder, false), 0);

  // Song 4 returns as row 2. Its address is still in the history, so shuffle leaves that row out.
  list.append({testing::song(4)}, 100);
  std::set<std::ptrdiff_t> drawn;
  for (std::ptrdiff_t row = order.next(PlayMode::Shuffle, false); row >= 0;
       row = order.next(PlayMode::Shuffle, false)) {
    drawn.insert(row);
    order.move_to(row);
  }
  EXPECT_EQ(drawn, (std::set<std::ptrdiff_t>{0, 1})) << "song 4 played before the list was filled";
}

TEST(PlayOrderTest, RowsWithoutAnAddressAreNeverDrawnAndASongListedTwicePlaysOnce) {
  SongList list;
  // Rows 0 and 3 are the same song, so playing either uses up both. Row 4 has no address. That
  // leaves three songs to draw from five rows.
  list.append({testing::song(1), testing::song(2, "x"), testing::song(3), testing::song(1)}, 100);
  list.append({Song{"no address", "", "", "", ""}}, 100);
  PlayOrder order(list, ScriptedRandom{}.source());
  // A vector rather than a set, so that a row drawn twice would show in the size.
  std::vector<std::ptrdiff_t> drawn;
  for (std::ptrdiff_t row = order.next(PlayMode::Shuffle, false); row >= 0;
       row = order.next(PlayMode::Shuffle, false)) {
    drawn.push_back(row);
    order.move_to(row);
  }
  EXPECT_EQ(drawn.size(), 3u);
  EXPECT_EQ(std::set<std::ptrdiff_t>(drawn.begin(), drawn.end()).count(4), 0u);
}

TEST(PlayOrderTest, TheHistoryIsCappedAndItsOldestSongIsUnplayedAgain) {
  SongList list;
  // One song more than the history can hold, so moving through all rows pushes out exactly the
  // first.
  append_songs(list, 1, static_cast<int>(kMaxPlayHistory) + 1);
  PlayOrder order(list, ScriptedRandom{}.source());
  for (std::size_t row = 0; row < list.size(); ++row) order.move_to(static_cast<std::ptrdiff_t>(row));
  // Replays are no new entries.
  for (int i = 0; i < 3 * static_cast<int>(kMaxPlayHistory); ++i)
    order.move_to(static_cast<std::ptrdiff_t>(list.size() - 1));
  EXPECT_EQ(order.history().size(), kMaxPlayHistory);
  EXPECT_EQ(order.history().back(), list.songs().back().url);
  // Row 0 is the one unplayed row, so the answer does not depend on the draw.
  EXPECT_EQ(order.next(PlayMode::Shuffle, false), 0) << "the first song fell out of the history";
}

}  // namespace
}  // namespace lirova
