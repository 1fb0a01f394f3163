/*
 * Checks that download queue items survive being saved, replaced, deleted and read back through a
 * reopened database, and that a library from before the queue gains an empty one. A helper builds
 * complete items, so a field lost in storage shows up when whole items are compared. The second
 * test builds its old file by hand, closes it, then opens it the normal way.
 */
#include "library/download_queue_store.h"

#include <gtest/gtest.h>

#include "library/library_file.h"
#include "library/library_playing.h"
#include "library/library_schema.h"
#include "library_test_support.h"

namespace lirova {
namespace {

// The id also feeds the song, its title and the added time, so items with different ids differ in
// more than the id.
QueueItem queue_item(QueueItemId id, QueueState state) {
  QueueItem item;
  item.id = id;
  item.state = state;
  item.song = testing::library_song(static_cast<int>(id));
  item.song.title = gbk("晴天 ") + std::to_string(id);
  item.folder = "/home/user/音乐";
  item.path = item.folder + "/歌手/晴天.mp3";
  item.bytes = 123456;
  item.total = 4000000;
  item.etag = "\"abc\"";
  item.last_modified = "Wed, 16 Dec 2026 10:00:00 GMT";
  item.tries = 2;
  item.last_error = "连接中断";
  item.added_at_ms = 1700000000000 + id;
  return item;
}

TEST(DownloadQueueStore, ItemsRoundTripAndChangeInPlace) {
  testing::LibraryInFolder library;
  // Item 5 is saved before item 4, so the order of saving can't pass for the order by id.
  const QueueItem states[] = {queue_item(1, QueueState::Queued), queue_item(2, QueueState::Running),
                              queue_item(3, QueueState::Paused), queue_item(5, QueueState::Failed),
                              queue_item(4, QueueState::Finished)};
  for (const QueueItem& item : states) ASSERT_TRUE(save_queue_item(library.db, item).ok());
  // Same id as the first item, so saving it must replace that row, including a path that goes from
  // filled to empty.
  QueueItem changed = states[0];
  changed.state = QueueState::Running;
  changed.bytes = 999;
  changed.path.clear();
  ASSERT_TRUE(save_queue_item(library.db, changed).ok());
  ASSERT_TRUE(delete_queue_item(library.db, 3).ok());

  library.reopen();
  DbResult<std::vector<QueueItem>> loaded = load_queue_items(library.db);
  ASSERT_TRUE(loaded.ok()) << loaded.error.what;
  const std::vector<QueueItem> expected = {changed, states[1], states[4], states[3]};  // by id
  EXPECT_EQ(*loaded.value, expected);
}

// A library of the version before the queue opens with all it held, and
// with an empty queue.
TEST(DownloadQueueStore, AnOlderLibraryGainsTheQueue) {
  testing::TempDir dir;
  const std::string path = (dir / "library.db").string();
  const PlayingSong playing{testing::library_song(7), 4200, std::nullopt, -1};
  {
    // The inner block closes this connection before the library is opened again below.
    DbResult<Database> raw = Database::open(path);
    ASSERT_TRUE(raw.ok());
    ASSERT_FALSE(configure_library_connection(*raw.value));
    ASSERT_EQ(bring_schema_up_to_date(*raw.value, 2).now, 2);
    ASSERT_TRUE(save_playing(*raw.value, playing).ok());
    // exec gives back an error that is true when set, so success here means the table is missing.
    ASSERT_TRUE(raw.value->exec("SELECT 1 FROM download_queue")) << "no queue before version 3";
  }
  LibraryOpening opening = open_library(path);
  ASSERT_TRUE(opening.on_disk) << opening.error.what;
  EXPECT_EQ(*opening.db.single_integer("PRAGMA user_version").value, kLibrarySchemaVersion);
  EXPECT_EQ(load_playing(opening.db).value->value().position_ms, 4200);
  EXPECT_TRUE(load_queue_items(opening.db).value->empty());
  ASSERT_TRUE(save_queue_item(opening.db, queue_item(1, QueueState::Queued)).ok());
  EXPECT_EQ(load_queue_items(opening.db).value->size(), 1u);
}

}  // namespace
}  // namespace lirova
