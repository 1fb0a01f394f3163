// Opening the library's file: where it lives, a damaged or unreadable file
// moved aside, a newer program's file left alone, an old file brought up to
// date, and the writer thread.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "library/library_file.h"
#include "library/library_history.h"
#include "library/library_lists.h"
#include "library/library_playing.h"
#include "library/library_schema.h"
#include "library/library_test_support.h"
#include "library/library_writer.h"
#include "support/test_files.h"

namespace lirova {
namespace {

using testing::library_song;
using testing::read_file;
using testing::TempDir;
namespace fs = std::filesystem;

// 2026-12-17 20:15:00 UTC
const auto kNow = std::chrono::system_clock::time_point(std::chrono::seconds(1797538500));

// Makes the parent folders first, as a stream can't create them. The stream is a temporary, so its
// bytes are flushed and the file closed by the end of the statement, and a later read sees the
// full content.
void write_bytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A library with one favourite, written and closed.
void make_library(const std::string& path) {
  // The opening is local, so its connection closes on return and the caller may then change or
  // reopen the file. A failed ASSERT leaves only this function, not the test that called it.
  LibraryOpening opening = open_library(path);
  ASSERT_TRUE(opening.on_disk);
  ASSERT_TRUE(set_favourite(opening.db, library_song(1), true, 1).ok());
}

TEST(LibraryFile, DefaultPathFollowsXdgDataHome) {
  // The values are copied into strings because the pointers from getenv may no longer hold once
  // setenv changes the same variables. The pointers themselves are used later only to tell an
  // unset variable from an empty one.
  const char* saved_data = getenv("XDG_DATA_HOME");
  const char* saved_home = getenv("HOME");
  const std::string data = saved_data ? saved_data : "", home = saved_home ? saved_home : "";
  setenv("HOME", "/home/u", 1);
  setenv("XDG_DATA_HOME", "/data", 1);
  EXPECT_EQ(default_library_path(), "/data/lirova/library.db");
  // A relative XDG_DATA_HOME counts as unset, so the path falls back to the one under HOME.
  setenv("XDG_DATA_HOME", "relative", 1);
  EXPECT_EQ(default_library_path(), "/home/u/.local/share/lirova/library.db");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(default_library_path(), "/home/u/.local/share/lirova/library.db");
  // Puts the environment back for the tests that run later in this process. A variable that was
  // unset is removed again, not left as an empty string.
  saved_data ? setenv("XDG_DATA_HOME", data.c_str(), 1) : unsetenv("XDG_DATA_HOME");
  saved_home ? setenv("HOME", home.c_str(), 1) : unsetenv("HOME");
}

TEST(LibraryFile, FreshFileIsMadeWithItsFoldersInWalMode) {
  TempDir dir;
  const std::string path = (dir / "a" / "b" / "library.db").string();
  LibraryOpening opening = open_library(path);
  ASSERT_TRUE(opening.on_disk) << opening.error.what;
  EXPECT_TRUE(opening.message.empty());
  // The mask drops everything but the permission bits. What is left must be exactly read, write
  // and search for the owner, with nothing for group or others.
  EXPECT_EQ(fs::status(dir / "a" / "b").permissions() & fs::perms::all, fs::perms::owner_all);
  DbResult<Statement> mode = opening.db.prepare("PRAGMA journal_mode");
  ASSERT_TRUE(mode.value->step());
  EXPECT_EQ(mode.value->text(0), "wal");
  EXPECT_EQ(*opening.db.single_integer("PRAGMA foreign_keys").value, 1);
  EXPECT_EQ(*opening.db.single_integer("PRAGMA user_version").value, kLibrarySchemaVersion);
}

// Each kind of bad file is moved aside under a dated name, bytes untouched,
// and a fresh library takes its place with a message for the window.
TEST(LibraryFile, DamagedOrUnreadableFileIsMovedAsideForAFreshOne) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> spoil;
  };
  const std::vector<Case> cases = {
      {"not a database", [](const fs::path& p) { write_bytes(p, std::string(5000, 'x')); }},
      {"empty header, garbage pages",
       [](const fs::path& p) {
         make_library(p.string());
         std::string bytes = read_file(p);
         // The first 4096 bytes, with SQLite's file header, stay as they were, so the file still
         // starts like a database and the damage lies further in. The filler depends on the
         // offset: byte 4097 becomes 28679 modulo 256, which is 7.
         for (std::size_t i = 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
         write_bytes(p, bytes);
       }},
      {"cut short",
       [](const fs::path& p) {
         make_library(p.string());
         std::string bytes = read_file(p);
         // SQLite's header is exactly 100 bytes long, so a complete header is left with none of
         // the content that should follow it.
         write_bytes(p, bytes.substr(0, 100));
       }},
      {"a folder in its place", [](const fs::path& p) { fs::create_directories(p / "inside"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path path = dir / "library.db";
    // The case gets a path in a new folder, so nothing from an earlier case can take the dated
    // name.
    c.spoil(path);
    const bool folder = fs::is_directory(path);
    // Read before the library is opened, to compare with the moved file afterwards. A folder has
    // no bytes to read, so that case skips the comparison.
    const std::string before = folder ? "" : read_file(path);

    // The fixed time makes the dated name predictable: 20:15:00 UTC on 17 December 2026 gives
    // 20261217T201500Z.
    LibraryOpening opening = open_library(path.string(), kNow);
    ASSERT_TRUE(opening.on_disk) << opening.error.what;
    EXPECT_EQ(opening.moved_to, path.string() + ".damaged-20261217T201500Z");
    EXPECT_NE(opening.message.find("library.db.damaged-20261217T201500Z"), Text::npos);
    EXPECT_NE(opening.message.find(gbk("新建了一个空的音乐库")), Text::npos);
    if (!folder) {
      EXPECT_EQ(read_file(opening.moved_to), before);
    }
    EXPECT_TRUE(set_favourite(opening.db, library_song(2), true, 1).ok()) << "the fresh one works";
    // Two of the cases start from a library that already held favourite song 1. A size of 1 after
    // adding song 2 shows that nothing was carried over from the damaged file.
    EXPECT_EQ(library_lists(opening.db).value->front().size, 1);
  }
}

TEST(LibraryFile, SecondDamageOnTheSameSecondGetsItsOwnName) {
  TempDir dir;
  const fs::path path = dir / "library.db";
  write_bytes(path, "junk one");
  // Takes the name that the move would pick first for this time, so the move has to add "-2"
  // instead of overwriting the older copy.
  write_bytes(dir / "library.db.damaged-20261217T201500Z", "kept from before");
  LibraryOpening opening = open_library(path.string(), kNow);
  EXPECT_EQ(opening.moved_to, path.string() + ".damaged-20261217T201500Z-2");
  EXPECT_EQ(read_file(dir / "library.db.damaged-20261217T201500Z"), "kept from before");
  EXPECT_EQ(read_file(opening.moved_to), "junk one");
}

TEST(LibraryFile, NewerProgramsFileIsLeftAloneAndTheRunGoesOnInMemory) {
  TempDir dir;
  const std::string path = (dir / "library.db").string();
  make_library(path);
  {
    DbResult<Database> raw = Database::open(path);
    // exec returns an error or nothing, so false means success. Version 99 stands in for a schema
    // newer than this program knows.
    ASSERT_FALSE(raw.value->exec("PRAGMA user_version = 99"));
  }
  LibraryOpening opening = open_library(path, kNow);
  EXPECT_FALSE(opening.on_disk);
  EXPECT_TRUE(opening.moved_to.empty());
  EXPECT_NE(opening.message.find(gbk("较新版本")), Text::npos);
  ASSERT_TRUE(opening.db.is_open());
  // Changes still work in this run, but they go to the database in memory, not to the file at the
  // path.
  EXPECT_TRUE(set_favourite(opening.db, library_song(5), true, 1).ok());
  opening.db.close();
  // Opened read-only so that the check itself can't change the file it inspects.
  DbResult<Database> raw = Database::open(path, Database::Mode::ReadOnly);
  EXPECT_EQ(*raw.value->single_integer("PRAGMA user_version").value, 99);
  // The one row is the favourite from make_library. Song 5, added above, must not show up here.
  EXPECT_EQ(*raw.value->single_integer("SELECT count(*) FROM list_items").value, 1) << "its data untouched";
}

// A file an older Lirova wrote (tests/library/library_v1.sql, dumped from a
// version-1 library) opens with all it held, and gains what is new.
TEST(LibraryFile, VersionOneFileIsBroughtUpToDate) {
  TempDir dir;
  const std::string path = (dir / "library.db").string();
  {
    DbResult<Database> raw = Database::open(path);
    ASSERT_TRUE(raw.ok());
    // The dump is SQL text that is run as a script to rebuild the old file, and it sets the
    // version number itself, as the check below confirms. An empty dump would run without error,
    // so that is ruled out first.
    const std::string dump = read_file(LIROVA_LIBRARY_V1_FIXTURE);
    ASSERT_FALSE(dump.empty());
    ASSERT_FALSE(raw.value->exec(dump.c_str()));
    ASSERT_EQ(*raw.value->single_integer("PRAGMA user_version").value, 1);
  }
  LibraryOpening opening = open_library(path);
  ASSERT_TRUE(opening.on_disk) << opening.error.what;
  Database& db = opening.db;
  EXPECT_EQ(*db.single_integer("PRAGMA user_version").value, kLibrarySchemaVersion);

  const std::vector<ListInfo> lists = *library_lists(db).value;
  ASSERT_EQ(lists.size(), 3u);
  EXPECT_EQ(lists[0].kind, ListKind::Favourites);
  EXPECT_EQ(lists[0].size, 2);
  EXPECT_EQ(lists[1].name, gbk("夜里听"));
  EXPECT_EQ(lists[1].size, 3);
  EXPECT_EQ(lists[2].kind, ListKind::Queue);
  EXPECT_EQ(lists[2].size, 0);
  // The second list is the user's own, with three songs. Its first two rows are used again below,
  // to show that carried-over songs can be queued and saved as playing.
  const std::vector<ListEntry> rows = *list_page(db, lists[1].id, 0, 10).value;
  EXPECT_EQ(rows[0].song,
            (Song{gbk("晴天"), gbk("周杰伦"), "http://m.example/qingtian.mp3", gbk("[00:01.00]故事的小黄花"), "qq"}));
  EXPECT_EQ(history_page(db, 0, 10).value->size(), 2u);

  ASSERT_TRUE(queue_append(db, {rows[1].song}, 5).ok());
  ASSERT_TRUE(save_playing(db, PlayingSong{rows[0].song, 1000, lists[1].id, 0}).ok());
  // A created list comes back as an id, so an empty value would mean that creation failed on the
  // upgraded file.
  EXPECT_FALSE(create_list(db, "x", 1).value == std::nullopt);
  // The one favourites and the one queue stay one each.
  EXPECT_TRUE(db.exec("INSERT INTO lists(kind, name) VALUES('queue', 'second')"));
}

// Every field of every list row, in list order.
std::vector<std::string> list_rows(Database& db) {
  // Reads the table directly instead of through the list functions, so item ids, positions and
  // added times are compared too. The explicit order makes two readings comparable even if the
  // table is stored differently.
  DbResult<Statement> query = db.prepare(
      "SELECT list_id, position, item_id, service, url, title, singer, lyrics, added_at FROM list_items "
      "ORDER BY list_id, position");
  EXPECT_TRUE(query.ok()) << query.error.what;
  std::vector<std::string> rows;
  while (query.ok() && query.value->step()) {
    std::string row;
    // The bar after each value keeps neighbouring columns apart, so "1" and "23" can't look the
    // same as "12" and "3".
    for (int column = 0; column < 9; ++column) row += query.value->text(column) + "|";
    rows.push_back(row);
  }
  return rows;
}

// A version-3 library, its lists reordered, trimmed and shared out so that
// places, item ids and the order they were added in all differ, opens as
// the current version with every list row as it was, and goes on working.
TEST(LibraryFile, VersionThreeListsCarryOverIntact) {
  TempDir dir;
  const std::string path = (dir / "library.db").string();
  std::vector<std::string> before;
  // Declared outside the block because the list is used again, by the same id, after the file has
  // been upgraded.
  ListId mine = 0;
  {
    DbResult<Database> raw = Database::open(path);
    ASSERT_TRUE(raw.ok());
    Database& db = *raw.value;
    ASSERT_FALSE(configure_library_connection(db));
    // Stops the schema at version 3, so the rows below are written in the older layout and the
    // later open has something to upgrade.
    ASSERT_EQ(bring_schema_up_to_date(db, 3).now, 3);
    mine = *create_list(db, gbk("夜里听"), 7).value;
    std::vector<Song> songs = testing::library_songs(1, 6);
    songs[2] = Song{gbk("晴天"), gbk("周杰伦"), "https://m.example/q?id=1", gbk("[00:01.00]故事的小黄花"), "qq"};
    ASSERT_TRUE(add_songs(db, mine, songs, std::nullopt, Duplicates::Skip, 11).ok());
    // Inserted at row 1, so the songs now run 1, 7, 8, 2, 3, 4, 5, 6, while the item ids follow
    // the order of adding.
    ASSERT_TRUE(add_songs(db, mine, testing::library_songs(7, 8), 1, Duplicates::Skip, 12).ok());
    // Row 5 is song 4, and moving it to the front gives 4, 1, 7, 8, 2, 3, 5, 6. A row is named by
    // its place and its item id together, so the id is looked up just before the change.
    ASSERT_TRUE(move_items(db, mine, {RowItem{5, list_page(db, mine, 5, 1).value->at(0).id}}, 0).ok());
    // Row 3 is now song 8, and removing it leaves seven rows in this list.
    ASSERT_TRUE(remove_items(db, mine, {RowItem{3, list_page(db, mine, 3, 1).value->at(0).id}}).ok());
    ASSERT_TRUE(set_favourite(db, library_song(9), true, 13).ok());
    ASSERT_TRUE(queue_append(db, testing::library_songs(1, 2), 14).ok());
    before = list_rows(db);
    // Seven in the user's list, one favourite and two queued songs.
    ASSERT_EQ(before.size(), 10u);
  }
  LibraryOpening opening = open_library(path);
  ASSERT_TRUE(opening.on_disk) << opening.error.what;
  Database& db = opening.db;
  EXPECT_EQ(*db.single_integer("PRAGMA user_version").value, kLibrarySchemaVersion);
  EXPECT_EQ(list_rows(db), before);
  DbResult<Statement> orphans = db.prepare("PRAGMA foreign_key_check");
  EXPECT_FALSE(orphans.value->step()) << "no row lost its list";
  // A sound database answers with the single row "ok"; otherwise the rows describe the problems.
  DbResult<Statement> integrity = db.prepare("PRAGMA integrity_check");
  ASSERT_TRUE(integrity.value->step());
  EXPECT_EQ(integrity.value->text(0), "ok");

  // Item ids go on from where they were, duplicates are still found, and a
  // list's songs still go with it.
  ASSERT_TRUE(add_songs(db, mine, testing::library_songs(20, 20), 2, Duplicates::Skip, 15).ok());
  // Seven carried-over rows and the new one, which went in at row 2: songs 4, 1, 20, 7, 2, 3, 5,
  // 6.
  const std::vector<ListEntry> rows = *list_page(db, mine, 0, 20).value;
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[2].song.title, "Song 20");
  // Eight items were added before the upgrade. The next id is 9 even though one of them was
  // removed, so ids are not handed out again from the number of rows.
  EXPECT_EQ(rows[2].id, 9) << "the list's ninth item";
  // Row 4 holds song 2, which came through the upgrade, so finding the duplicate depends on the
  // carried-over data.
  EXPECT_EQ(add_songs(db, mine, {rows[4].song}, std::nullopt, Duplicates::Skip, 16).value->skipped, 1);
  ASSERT_TRUE(delete_list(db, mine).ok());
  // What remains is the favourite and the two queued songs, as only the deleted list's items go.
  EXPECT_EQ(*db.single_integer("SELECT count(*) FROM list_items").value, 3);
}

TEST(LibraryWriter, RunsJobsInOrderOffTheCallersThreadAndClosesWhenDone) {
  TempDir dir;
  const std::string path = (dir / "lirova" / "library.db").string();
  // Declared before the writer so that both outlive it, since the callback holds references to
  // them and runs on the writer's thread.
  std::promise<LibraryOpened> opened;
  std::thread::id writer_thread;
  {
    LibraryWriter writer(path, [&](const LibraryOpened& o) {
      // Stored before the promise is fulfilled. Waiting on the future then makes it visible to the
      // test's thread, so it can be read later without a lock.
      writer_thread = std::this_thread::get_id();
      opened.set_value(o);
    });
    const LibraryOpened o = opened.get_future().get();
    EXPECT_EQ(o.read_path, path);
    EXPECT_TRUE(o.message.empty());
    EXPECT_TRUE(o.usable);
    std::vector<std::future<DbResult<Done>>> played;
    for (int n = 1; n <= 20; ++n) {
      // The jobs are submitted without waiting, so they can pile up. The number is captured by
      // value because the loop has moved on by the time a job runs.
      played.push_back(writer.submit([n](Database& db) { return record_played(db, library_song(n), n); }));
    }
    for (auto& f : played) EXPECT_TRUE(f.get().ok());
    // The job's own return value comes back through the future, here the id of the thread that ran
    // it.
    auto thread = writer.submit([](Database&) { return std::this_thread::get_id(); });
    EXPECT_EQ(thread.get(), writer_thread);
    EXPECT_NE(writer_thread, std::this_thread::get_id());
    // Left queued: the destructor runs it before the thread ends.
    writer.post([](Database& db) { ASSERT_TRUE(record_played(db, library_song(99), 99).ok()); });
  }
  // A reading connection sees everything.
  DbResult<Database> reader = Database::open(path, Database::Mode::ReadOnly);
  ASSERT_TRUE(reader.ok());
  // Twenty submitted plays and the one posted last. The writer is gone by now, so a job dropped at
  // shutdown would leave 20.
  EXPECT_EQ(*history_size(*reader.value).value, 21);
  // History is read newest first, so the job posted last must be at the front, which also shows
  // that it ran after the others.
  EXPECT_EQ(history_page(*reader.value, 0, 1).value->front().song.title, "Song 99");
}

TEST(LibraryWriter, DamagedFileComesBackAsAMessageAndTheLibraryWorks) {
  TempDir dir;
  const std::string path = (dir / "library.db").string();
  // None of these bytes can pass for SQLite's header, so the file is refused as not being a
  // database.
  write_bytes(path, std::string(3000, '\xff'));
  // Must outlive the writer, whose callback refers to it, so it is declared first.
  std::promise<LibraryOpened> opened;
  LibraryWriter writer(path, [&](const LibraryOpened& o) { opened.set_value(o); });
  const LibraryOpened o = opened.get_future().get();
  EXPECT_FALSE(o.message.empty());
  EXPECT_FALSE(o.moved_to.empty());
  // The cause of the damage is still reported although a fresh library has replaced the file, so
  // an error here doesn't mean that the library is unusable.
  EXPECT_EQ(o.error.code, SQLITE_NOTADB);
  EXPECT_TRUE(writer.submit([](Database& db) { return create_list(db, "x", 1); }).get().ok());
}

}  // namespace
}  // namespace lirova
