// A committed change survives kill -9: a writer is killed at random moments,
// again and again, and after each kill the file opens, passes SQLite's
// integrity check and holds every change the writer said was committed, and
// every batch of songs wholly or not at all.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <map>
#include <random>
#include <sstream>
#include <string_view>
#include <thread>

#include "library/library_file.h"
#include "library/library_history.h"
#include "library/library_lists.h"
#include "library/library_playing.h"
#include "support/child_process.h"
#include "support/test_files.h"

namespace lirova {
namespace {

struct Killed {
  std::string output;
  int status = 0;
};

// Starts the writer and, once it is writing (and has committed something
// when asked to wait for that), kills it after `after`; returns what it
// printed.
Killed run_and_kill(const std::string& path, long first_batch, bool after_a_commit, std::chrono::milliseconds after) {
  testing::ChildProcess writer(LIROVA_KILL_WRITER, {path, std::to_string(first_batch)});
  writer.read_until("ready\n");
  if (after_a_commit) writer.read_until("played");
  std::this_thread::sleep_for(after);
  writer.kill_now();
  writer.read_rest();
  Killed killed;
  killed.status = writer.wait();
  killed.output = writer.printed();
  return killed;
}

TEST(LibraryKill, EveryReportedCommitSurvivesKillNine) {
  testing::TempDir dir;
  const std::string path = (dir / "library.db").string();
  std::mt19937 random(20261217);
  std::map<long, int> committed_batches;  // batch -> songs
  long last_played = -1;
  int rounds_with_commits = 0;
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Half the kills come after a first commit, so that the check has
    // something to find however slow the machine; the others may come at
    // any moment from the first write on.
    const auto after = std::chrono::milliseconds(random() % 200);
    const Killed killed = run_and_kill(path, round * 100000L, round % 2 == 0, after);
    ASSERT_TRUE(WIFSIGNALED(killed.status) && WTERMSIG(killed.status) == SIGKILL)
        << "the writer ended by itself: " << killed.status << "\n"
        << killed.output;
    std::istringstream lines(killed.output);
    std::string what;
    bool any = false;
    lines >> what;  // ready
    for (long batch; lines >> what >> batch;) {
      if (what == "list") {
        int size = 0;
        lines >> size;
        committed_batches[batch] = size;
        any = true;
      } else {
        last_played = batch;
      }
    }
    rounds_with_commits += any ? 1 : 0;

    LibraryOpening opening = open_library(path);
    ASSERT_TRUE(opening.on_disk) << opening.error.what;
    ASSERT_TRUE(opening.moved_to.empty()) << "the file was taken for damaged: " << opening.error.what;
    Database& db = opening.db;
    DbResult<Statement> check = db.prepare("PRAGMA integrity_check");
    ASSERT_TRUE(check.ok());
    ASSERT_TRUE(check.value->step());
    ASSERT_EQ(check.value->text(0), "ok");

    // Songs per batch, as the file holds them.
    std::map<long, int> found;
    DbResult<Statement> songs = db.prepare(
        "SELECT url, position FROM list_items JOIN lists USING(list_id) WHERE lists.name = 'kill' ORDER BY position");
    ASSERT_TRUE(songs.ok());
    std::int64_t expected_position = 0;
    while (songs.value->step()) {
      const std::string url = songs.value->text(0);
      ++found[std::stol(url.substr(url.rfind('/') + 1))];
      ASSERT_EQ(songs.value->integer(1), expected_position++) << "rows stay dense";
    }
    for (const auto& [batch, size] : committed_batches) {
      ASSERT_EQ(found[batch], size) << "batch " << batch << " was reported committed";
    }
    for (const auto& [batch, count] : found) {
      ASSERT_EQ(count, static_cast<int>(batch % 40) + 1) << "batch " << batch << " is whole or absent";
    }
    if (last_played >= 0) {
      DbResult<std::optional<PlayingSong>> playing = load_playing(db);
      ASSERT_TRUE(playing.ok() && playing.value->has_value());
      EXPECT_GE((*playing.value)->position_ms, last_played);
      EXPECT_GE(history_page(db, 0, 1).value->front().played_at_ms, last_played);
    }
  }
  EXPECT_GE(rounds_with_commits, 15) << "every other writer committed before the kill";
}

}  // namespace
}  // namespace lirova
