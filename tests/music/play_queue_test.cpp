/*
 * Checks the queue of songs that waits ahead of the list: where songs go in, how they come out,
 * and how chosen ones are moved or removed. Queued items carry an id of their own, so the same
 * song can stand in the queue twice and still be picked out. A change callback reports edits to
 * whoever listens.
 */
#include "music/play_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lirova {
namespace {

std::vector<Song> named(std::initializer_list<const char*> names) {
  std::vector<Song> songs;
  for (const char* name : names) songs.push_back(Song{name, "", std::string("https://q.example/") + name, "", ""});
  return songs;
}

std::string titles(const PlayQueue& queue) {
  std::string out;
  for (const QueuedSong& item : queue.songs()) out += item.song.title;
  return out;
}

// Matches by looking up the title among the letters of which, so "be" picks b and e. Ids come in
// queue order, not in the order of the letters.
std::vector<std::int64_t> ids_of(const PlayQueue& queue, const std::string& which) {
  std::vector<std::int64_t> ids;
  for (const QueuedSong& item : queue.songs())
    if (which.find(item.song.title) != std::string::npos) ids.push_back(item.id);
  return ids;
}

TEST(PlayQueue, PlayNextGoesFirstAppendLastAndTakeFrontEmptiesItInOrder) {
  PlayQueue queue;
  int changes = 0;
  queue.set_on_change([&] { ++changes; });
  queue.append(named({"c", "d"}));
  queue.play_next(named({"a", "b"}));
  // Appending nothing is no change, so the count stays at 2.
  queue.append({});
  EXPECT_EQ(titles(queue), "abcd");
  EXPECT_EQ(changes, 2);
  std::string taken;
  while (auto song = queue.take_front()) taken += song->title;
  EXPECT_EQ(taken, "abcd");
  // Four songs taken make four changes; the last take, from the empty queue, adds none.
  EXPECT_EQ(changes, 6);
  queue.restore(named({"x"}));
  EXPECT_EQ(changes, 6) << "a restore is what the library already holds";
}

TEST(PlayQueue, MovedItemsStandTogetherBeforeTheItemAtTheRowAndKeepTheirIds) {
  struct Case {
    const char* moving;
    std::size_t to_row;
    const char* expected;
  };
  // The target row counts in the queue as it was before the move. Moving b and d to row 4 puts
  // them before e: "acbde". A target that is itself moving works too, as with "be" to 1, and a row
  // past the end means the end.
  const Case cases[] = {
      {"d", 0, "dabce"},  {"a", 5, "bcdea"}, {"be", 1, "abecd"}, {"bd", 4, "acbde"},
      {"ae", 2, "baecd"}, {"c", 2, "abcde"}, {"c", 99, "abdec"}, {"", 0, "abcde"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.moving) + " to " + std::to_string(c.to_row));
    PlayQueue queue;
    queue.append(named({"a", "b", "c", "d", "e"}));
    const std::vector<std::int64_t> ids = ids_of(queue, c.moving);
    queue.move(ids, c.to_row);
    EXPECT_EQ(titles(queue), c.expected);
    EXPECT_EQ(ids_of(queue, c.moving), ids);
  }
}

TEST(PlayQueue, RemovePassesOverIdsNoLongerThere) {
  PlayQueue queue;
  queue.append(named({"a", "b", "a"}));
  // Both songs named "a" have their own id, so two are removed.
  std::vector<std::int64_t> gone = ids_of(queue, "a");
  gone.push_back(12345);
  EXPECT_EQ(queue.remove(gone), 2u);
  EXPECT_EQ(titles(queue), "b");
  EXPECT_EQ(queue.remove(gone), 0u);
  queue.clear();
  EXPECT_TRUE(queue.empty());
}

}  // namespace
}  // namespace lirova
