// The real program, offscreen, over one library file: a download cut by a
// quit (SIGTERM, as at logout) or by kill -9 is taken up on the next start.
// The library holds the song, queued, before the first start, which fetches it.
// With download_resume = auto it goes on from its part file and finishes
// byte-exact; with manual it waits, paused, and nothing is fetched.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "library/download_queue_store.h"
#include "library/library_file.h"
#include "support/child_process.h"
#include "support/song_server.h"
#include "support/test_files.h"
#include "text/text.h"

namespace lirova {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// At the rate below the whole song takes 2 seconds, and the 200,000 bytes the test waits for about
// a quarter of one. That leaves time to cut the download before it ends; a smaller song or a
// faster rate narrows the gap.
constexpr std::size_t kSongBytes = 1600 * 1000;
constexpr long long kBytesPerSecond = 800 * 1000;

// The same bytes on each call, but uneven, so a part joined at the wrong place shows. Bytes 0, 1
// and 2 are 0, 151 and 46; the i / 13 term keeps the pattern from repeating every 256 bytes, as
// byte 256 is 19 and not 0.
std::string song_bytes() {
  std::string bytes(kSongBytes, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 151 + i / 13) & 0xFF);
  return bytes;
}

// -1 for a file that is not there yet, without throwing, so it can be polled and simply compares
// as too small.
long long size_of(const fs::path& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  return error ? -1 : static_cast<long long>(size);
}

// Tries the condition at least once and returns at once if it holds. The steady clock keeps a
// change of the system time from stretching or cutting the limit.
bool wait_until(const std::function<bool()>& condition, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// Call it once the program has stopped, to see what it left in the file. A failed read gives an
// empty queue, which the callers catch by asserting one item.
std::vector<QueueItem> queue_in(const std::string& library) {
  LibraryOpening opening = open_library(library);
  EXPECT_TRUE(opening.on_disk) << opening.error.what;
  DbResult<std::vector<QueueItem>> items = load_queue_items(opening.db);
  return items.ok() ? *items.value : std::vector<QueueItem>{};
}

struct Case {
  const char* name;
  int cut_signal;  // SIGTERM: a quit; SIGKILL: kill -9
  bool resume_auto;
};

// GoogleTest finds this by its name and prints the case's name in messages instead of the raw
// bytes of the struct.
void PrintTo(const Case& cut, std::ostream* out) { *out << cut.name; }

// The song server lives in the test's own process, so it outlasts both runs of the program and its
// request list covers them both.
class DownloadRestart : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    fs::create_directories(folder_);
    fs::create_directories(work_ / "runtime");
    // The XDG rules ask that the runtime folder be open to its owner alone.
    fs::permissions(work_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    // The first run is always on auto, since it must begin the download that the test then cuts.
    write_settings(true);
    const std::pair<const char*, std::string> environment[] = {
        {"HOME", work_.string()},
        {"XDG_RUNTIME_DIR", (work_ / "runtime").string()},
        {"XDG_DATA_HOME", (work_ / "data").string()},
        {"XDG_STATE_HOME", (work_ / "state").string()},
        {"XDG_CONFIG_HOME", (work_ / "config").string()},
        {"LIROVA_SETTINGS", (work_ / "settings.ini").string()},
        {"LIROVA_DOWNLOAD_DIR", folder_.string()},
        {"LIROVA_DEBUG", "1"},
        {"QT_QPA_PLATFORM", "offscreen"},
        {"DBUS_SESSION_BUS_ADDRESS", ""},
    };
    // Set in the test's process and inherited by the programs it starts; the folders all lie under
    // work_, which keeps the user's own library and settings out of it.
    for (const auto& [name, value] : environment) setenv(name, value.c_str(), 1);
    // Left over from the caller's shell, these could change the run: LIROVA_ variables win over
    // the settings file.
    for (const char* name : {"LIROVA_EXIT_WHEN_SHOWN", "LIROVA_SCREENSHOT", "LIROVA_DEMO_QUERY", "LIROVA_API_URL"})
      unsetenv(name);

    // The queue as the last run left it: one song, not begun.
    server_.put("/song.mp3", {body_, "\"v1\"", "Wed, 16 Dec 2026 10:00:00 GMT", false, false, kBytesPerSecond});
    fs::create_directories(fs::path(library_).parent_path());
    // A local, so it is gone when SetUp returns, before the program opens the same file.
    LibraryOpening opening = open_library(library_);
    ASSERT_TRUE(opening.on_disk) << opening.error.what;
    QueueItem item;
    item.id = 1;
    item.song = Song{gbk("晴天"), gbk("周杰伦"), server_.url("/song.mp3"), "", "qq"};
    item.folder = folder_.string();
    ASSERT_TRUE(save_queue_item(opening.db, item).ok());
  }

  void write_settings(bool resume_auto) {
    // The stream is a temporary: the file is written and closed at the end of this statement, and
    // an earlier one is replaced whole.
    std::ofstream(work_ / "settings.ini") << "api_url = http://127.0.0.1:9\n"
                                          << "download_resume = " << (resume_auto ? "auto" : "manual") << "\n";
    fs::permissions(work_ / "settings.ini", fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  }

  // The program, its standard error with its standard output.
  testing::ChildProcess start() { return testing::ChildProcess("/bin/sh", {"-c", "exec \"$0\" 2>&1", LIROVA_APP}); }

  // The output is read to its end before the wait, so a program still printing cannot block on a
  // full pipe. The shell in start() replaces itself with the program, so the signal reaches the
  // program itself.
  static void stop(testing::ChildProcess& app, int signal) {
    app.send_signal(signal);
    app.read_rest();
    app.wait();
  }
  // What it said, once it is gone: for a failure's message.
  static std::string killed(testing::ChildProcess& app) {
    // SIGKILL, so that a program that hangs cannot hold up the failure message.
    stop(app, SIGKILL);
    return app.printed();
  }

  // Declared first because the paths below are built from it, and so also destroyed after them.
  testing::TempDir work_{"lirova-download-restart"};
  fs::path folder_ = work_ / "songs";
  // Must be the place the program derives from XDG_DATA_HOME, or it would not find the queue saved
  // in SetUp.
  std::string library_ = (work_ / "data" / "lirova" / "library.db").string();
  fs::path song_ = folder_ / "周杰伦 - 晴天.mp3";
  std::string body_ = song_bytes();
  testing::SongServer server_;
};

TEST_P(DownloadRestart, ACutDownloadIsTakenUpOnTheNextStart) {
  const fs::path part = song_.string() + ".part";
  {
    testing::ChildProcess first = start();
    ASSERT_TRUE(wait_until([&] { return size_of(part) >= 200 * 1000; }, 30s)) << killed(first);
    stop(first, GetParam().cut_signal);
  }
  // Measured after the program has gone, so the size is final and can be compared with what the
  // next run asks for.
  const long long cut_at = size_of(part);
  ASSERT_GT(cut_at, 0);
  ASSERT_LT(cut_at, static_cast<long long>(kSongBytes)) << "cut while it was arriving";
  ASSERT_FALSE(fs::exists(song_));
  // The requests of the second run start at this index.
  const std::size_t asked_before = server_.requests().size();
  write_settings(GetParam().resume_auto);

  testing::ChildProcess second = start();
  ASSERT_TRUE(second.read_until("download queue from the library: 1 items, 1 unfinished")) << second.printed();
  if (GetParam().resume_auto) {
    ASSERT_TRUE(wait_until([&] { return fs::exists(song_); }, 30s)) << killed(second);
    // Stopped before the library is read, so the queue seen below is the one it left behind.
    stop(second, SIGTERM);
    // Compared inside EXPECT_TRUE so that a failure does not print 1.6 MB twice.
    EXPECT_TRUE(testing::read_file(song_) == body_) << "byte-exact";
    EXPECT_FALSE(fs::exists(part));
    const auto requests = server_.requests();
    ASSERT_GT(requests.size(), asked_before);
    // Bytes count from 0, so the first one missing has the part's size as its number: a part of
    // 250,000 bytes asks for "bytes=250000-", with no end given.
    EXPECT_EQ(requests[asked_before].range, "bytes=" + std::to_string(cut_at) + "-") << "went on from the part";
    // The tag the server gave with the first answer. With If-Range the rest is sent only while the
    // song is unchanged; otherwise the whole song comes again.
    EXPECT_EQ(requests[asked_before].if_range, "\"v1\"");
    const std::vector<QueueItem> items = queue_in(library_);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].state, QueueState::Finished);
  } else {
    EXPECT_NE(second.printed().find("waiting paused"), std::string::npos) << second.printed();
    stop(second, SIGTERM);
    // Counted after the stop, so a request made at any time in the second run would show.
    EXPECT_EQ(server_.requests().size(), asked_before) << "nothing fetched while it waits";
    EXPECT_EQ(size_of(part), cut_at) << "its part kept for the resume";
    EXPECT_FALSE(fs::exists(song_));
    const std::vector<QueueItem> items = queue_in(library_);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].state, QueueState::Paused);
    // SetUp saved the item without a path, so the program itself has recorded where the song goes,
    // even when it was killed.
    EXPECT_EQ(items[0].path, song_.string());
  }
}

// Both ways of cutting with both settings. The lambda makes the case's name part of the test's
// name, so names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cuts, DownloadRestart,
                         ::testing::Values(Case{"QuitThenAuto", SIGTERM, true}, Case{"KillThenAuto", SIGKILL, true},
                                           Case{"KillThenManual", SIGKILL, false},
                                           Case{"QuitThenManual", SIGTERM, false}),
                         [](const ::testing::TestParamInfo<Case>& one) { return std::string(one.param.name); });

}  // namespace
}  // namespace lirova
