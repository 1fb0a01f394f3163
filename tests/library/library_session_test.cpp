/*
 * Drives a session on a library file in a throwaway folder, with the test itself playing the
 * interface thread. Jobs given to write() run on a writer, and their answers come back through the
 * poster as calls that wait until the test runs them in run_until(). Reads answer at once on a
 * connection of their own, and only after opening.
 */
#include "library/library_session.h"

#include <gtest/gtest.h>

#include "library_test_support.h"
#include "support/interface_turns.h"

namespace lirova {
namespace {

using testing::InterfaceTurns;
using testing::library_songs;
using testing::LibraryInFolder;

TEST(LibrarySession, WritesGivenBeforeOpeningWaitAndReadsAnswerOnceReady) {
  LibraryInFolder folder;
  // Making the folder already created the file; its connection is closed so that the session alone
  // has it open.
  folder.db.close();
  InterfaceTurns turns;
  LibrarySession session(folder.path, turns.poster());
  // Before opening, read() returns an empty result and does not wait.
  EXPECT_FALSE(session.read([](Database& db) { return list_size(db, *own_list(db, ListKind::Favourites).value); }));

  std::vector<std::int64_t> took;
  // Given before open(), so the job has to be held and run later.
  session.write(
      [](Database& db) {
        const ListId queue = *own_list(db, ListKind::Queue).value;
        return add_songs(db, queue, library_songs(1, 3), std::nullopt, Duplicates::Keep, 1).value->took;
      },
      [&](std::int64_t n) { took.push_back(n); });
  bool ready = false;
  session.open([&](const LibraryOpened& opened) {
    EXPECT_TRUE(opened.usable);
    EXPECT_TRUE(opened.message.empty());
    ready = true;
  });
  ASSERT_TRUE(turns.run_until([&] { return ready && !took.empty(); }));
  EXPECT_EQ(took, std::vector<std::int64_t>{3});
  EXPECT_TRUE(session.ready());

  // The read connection sees what the writer committed.
  const auto size = session.read([](Database& db) { return list_size(db, *own_list(db, ListKind::Queue).value); });
  ASSERT_TRUE(size && size->ok());
  EXPECT_EQ(*size->value, 3);
}

// Announcements work without the library being open. Only the listener whose id was given back
// stops hearing them.
TEST(LibrarySession, ListenersHearAnnouncementsUntilTheyStop) {
  LibraryInFolder folder;
  InterfaceTurns turns;
  LibrarySession session(folder.path, turns.poster());
  std::vector<LibrarySession::Change> first, second;
  const int id = session.listen([&](LibrarySession::Change c) { first.push_back(c); });
  session.listen([&](LibrarySession::Change c) { second.push_back(c); });
  session.announce(LibrarySession::Change::Queue);
  session.stop_listening(id);
  session.announce(LibrarySession::Change::History);
  EXPECT_EQ(first, std::vector{LibrarySession::Change::Queue});
  EXPECT_EQ(second, (std::vector{LibrarySession::Change::Queue, LibrarySession::Change::History}));
}

TEST(LibrarySession, CallbacksDueAfterTheSessionWentAreDropped) {
  LibraryInFolder folder;
  folder.db.close();
  InterfaceTurns turns;
  bool called = false;
  {
    LibrarySession session(folder.path, turns.poster());
    // An empty callback is allowed here.
    session.open({});
    session.write([](Database&) { return 1; }, [&](int) { called = true; });
  }
  // The writer ran the job as it closed; its answer finds no session.
  turns.run_until([&] { return turns.calls.empty(); });
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace lirova
