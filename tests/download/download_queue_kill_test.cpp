// The queue outlives kill -9: a process running it is killed while songs
// arrive, and a second one takes the queue up from the library and the part
// files and finishes every song byte-exact.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "library/download_queue_store.h"
#include "library/library_file.h"
#include "support/child_process.h"
#include "support/song_server.h"
#include "support/test_files.h"

namespace lirova {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Content that can be computed again from length and seed. The seed shifts every byte, so the
// first bytes for seeds 0, 1 and 2 are 0, 17 and 34 and one song cannot pass for another.
std::string song_bytes(std::size_t n, int seed) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7 + seed * 17) & 0xFF);
  return bytes;
}

TEST(DownloadQueueKill, KilledWhileDownloadingThenResumedToByteExactFiles) {
  testing::TempDir dir{"lirova-queue-kill"};
  const std::string library = (dir / "library.db").string();
  const std::string folder = (dir / "songs").string();
  fs::create_directories(folder);
  testing::SongServer server;
  ASSERT_TRUE(server.running());
  std::vector<std::string> bodies;
  std::vector<std::string> args{library, folder};
  for (int n = 0; n < 3; ++n) {
    const std::string path = "/k" + std::to_string(n);
    bodies.push_back(song_bytes(1500 * 1000 + static_cast<std::size_t>(n) * 1000, n));
    server.put(path, {bodies.back(), "\"" + std::to_string(n) + "\"", "Wed, 16 Dec 2026 10:00:00 GMT", false, false,
                      1000 * 1000});
    args.push_back(server.url(path));
  }

  // The second round starts from whatever the first kill left behind. The waits of 100 ms and 300
  // ms make the kills land at different points of the transfer.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("kill " + std::to_string(round));
    testing::ChildProcess runner(LIROVA_QUEUE_RUNNER, args);
    // Killing before this word could hit a process that has no part of a song yet, and there would
    // be nothing to resume.
    ASSERT_TRUE(runner.read_until("bytes\n")) << runner.printed();
    std::this_thread::sleep_for(std::chrono::milliseconds(100 + round * 200));
    runner.kill_now();
    const int status = runner.wait();
    // A runner that ended by itself would prove nothing about a kill, so the signal is checked
    // too.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << runner.printed();
  }
  {
    // The surrounding block closes the library again before the last runner opens it.
    LibraryOpening opening = open_library(library);
    ASSERT_TRUE(opening.on_disk) << opening.error.what;
    DbResult<std::vector<QueueItem>> items = load_queue_items(opening.db);
    ASSERT_TRUE(items.ok());
    ASSERT_EQ(items.value->size(), 3u) << "the queue outlived the kills";
    // A stored path is what leads a later process to the part file, so a song that had begun must
    // have its path in the library.
    int named = 0;
    for (const QueueItem& item : *items.value) named += item.path.empty() ? 0 : 1;
    EXPECT_GE(named, 1);
  }

  testing::ChildProcess last(LIROVA_QUEUE_RUNNER, args);
  ASSERT_TRUE(last.read_until("done\n")) << last.printed();
  const int status = last.wait();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << last.printed();
  // The runner adds songs only to an empty queue, so a count of 3 means that they came from the
  // library.
  EXPECT_NE(last.printed().find("ready 3"), std::string::npos) << "taken up, not added again";
  for (int n = 0; n < 3; ++n) {
    // The runner titles a song by its argument index, and the first URL is argument 3, so song 0
    // becomes "song 3".
    const std::string path = folder + "/singer - song " + std::to_string(n + 3) + ".mp3";
    EXPECT_TRUE(testing::read_file(path) == bodies[static_cast<std::size_t>(n)]) << path << " byte-exact";
    EXPECT_FALSE(fs::exists(path + ".part"));
  }
  // Counts over the requests of all three runs, since the server outlives each of them.
  int resumed = 0;
  for (const auto& seen : server.requests()) resumed += seen.range.empty() ? 0 : 1;
  EXPECT_GE(resumed, 1) << "at least one song went on from its part file";
}

}  // namespace
}  // namespace lirova
