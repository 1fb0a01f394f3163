// The download queue against song servers on 127.0.0.1, with the queue's
// clock in the test's hands: when nothing is running the test moves it on to
// the time the queue asked to be called, so back-off and gaps cost no time.
#include "download/download_queue.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "download/retry_policy.h"
#include "support/small_disk.h"
#include "support/song_server.h"
#include "support/test_files.h"
#include "text/text.h"

namespace lirova {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using SteadyTime = std::chrono::steady_clock::time_point;
using testing::read_file;

// A shorter result is the beginning of a longer one with the same seed, so the bytes of a part
// file and of the full song can be compared directly.
std::string song_bytes(std::size_t n, int seed) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7 + seed * 17) & 0xFF);
  return bytes;
}

// Keeps the last saved form of each item by id, so a test can see what a restarted queue would
// find.
class MemoryStore : public QueueStore {
 public:
  void save(const QueueItem& item) override { items[item.id] = item; }
  void remove(QueueItemId id) override { items.erase(id); }
  std::map<QueueItemId, QueueItem> items;
};

class DownloadQueueTest : public ::testing::Test {
 protected:
  // Tests change settings after this and before make_queue, which hands them to the queue. The
  // target folder is created here because an item whose folder is missing fails.
  void SetUp() override {
    ASSERT_TRUE(server.running());
    settings.name_template = "{singer}/{title}";
    fs::create_directories(folder);
  }

  void make_queue(std::vector<QueueItem> loaded = {}) {
    // The old queue is destroyed before a new one takes over the same store and waker.
    queue.reset();
    // The queue's steady clock reads fake_now, which only the test moves. The fixed calendar time
    // and the constant 0.5 keep runs repeatable.
    QueueEnvironment environment{[this] { return fake_now.load(); },
                                 [] { return std::chrono::system_clock::from_time_t(1800000000); }, [] { return 0.5; },
                                 [this] { waker.wake(); }};
    queue = std::make_unique<DownloadQueue>(settings, store, environment, std::move(loaded));
    // Set after construction, so changes that the constructor itself makes reach the store but not
    // this callback.
    queue->on_changed = [this](const QueueItem& item) {
      // An item reports changes many times while it runs, and only the first report of a try
      // counts as its start. The key for item 7 on try 2 is 7002. If the try count starts over,
      // the earlier time under that key stays.
      if (item.state != QueueState::Running || started_at.contains(item.id * 1000 + item.tries)) return;
      started_at[item.id * 1000 + item.tries] = fake_now.load();
      starts.push_back({item.id, fake_now.load()});
      int running = 0;
      for (const QueueItem& i : queue->items()) running += i.state == QueueState::Running ? 1 : 0;
      most_running = std::max(most_running, running);
    };
  }

  // Pumps until done() holds (false after 20 s of real time).
  bool run_until(const std::function<bool()>& done) {
    // This limit is measured on the real clock, because the fake one can jump by hours within a
    // moment.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::optional<SteadyTime> next = queue->pump();
      // Checked after the pump but before the clock moves, so a test can stop at a state that the
      // next jump would end, such as a wait for a retry.
      if (done()) return true;
      // Transfers take real time, so the clock jumps only when none is running. Taking the larger
      // value keeps it from going backwards when the requested time has already passed.
      if (queue->counts().running == 0 && next) {
        fake_now = std::max(fake_now.load(), *next);
        continue;
      }
      // A change in the queue ends this wait early; the 50 ms limit makes sure that done() is
      // looked at again even if no wake comes.
      waker.wait(std::chrono::steady_clock::now() + 50ms);
    }
    return false;
  }
  bool run_until_idle() {
    return run_until([this] { return queue->idle(); });
  }

  // The texts go in through gbk(), while the tests expect file names equal to the plain literals,
  // so the queue has to convert them.
  Song song(int n, const std::string& path, const std::string& lyrics = "") {
    return Song{gbk("歌") + std::to_string(n), gbk("歌手"), server.url(path), gbk(lyrics), "netease"};
  }
  std::string served(const std::string& path, std::size_t size, int seed) {
    std::string body = song_bytes(size, seed);
    server.put(path, {body});
    return body;
  }
  // Throws if the queue is empty. The reference is into the queue's own list, so it should not be
  // kept across a cancel or a new queue.
  const QueueItem& only_item() { return queue->items().at(0); }

  testing::TempDir temp{"lirova-queue"};
  std::string folder = (temp / "音乐").string();
  testing::SongServer server;
  MemoryStore store;
  QueueSettings settings;
  std::atomic<SteadyTime> fake_now{SteadyTime{} + 1000h};
  QueueWaker waker;
  std::map<QueueItemId, SteadyTime> started_at;  // by id * 1000 + try
  std::vector<std::pair<QueueItemId, SteadyTime>> starts;
  int most_running = 0;
  // Declared last so that it is destroyed first: its callbacks use the clock, the waker and the
  // store above.
  std::unique_ptr<DownloadQueue> queue;
};

TEST_F(DownloadQueueTest, ABatchFinishesByteExactUnderTheTemplateAndIsNotFetchedTwice) {
  std::vector<Song> songs;
  std::vector<std::string> bodies;
  for (int n = 0; n < 5; ++n) {
    // The sizes differ by 7777 bytes from song to song, so the songs differ in length as well as
    // in content.
    bodies.push_back(served("/s" + std::to_string(n), 200 * 1000 + n * 7777, n));
    songs.push_back(song(n, "/s" + std::to_string(n), n == 0 ? "[00:01.00]词" : ""));
  }
  songs.push_back(songs[1]);  // twice in one batch: once
  make_queue();
  // Six songs go in; the repeated one is recognised against its twin from the same call.
  const QueueAddReport report = queue->add(songs, folder);
  EXPECT_EQ(report.added.size(), 5u);
  EXPECT_EQ(report.already_queued, 1);
  ASSERT_TRUE(run_until_idle());

  for (int n = 0; n < 5; ++n) {
    const QueueItem& item = queue->items().at(static_cast<std::size_t>(n));
    EXPECT_EQ(item.state, QueueState::Finished) << item.last_error;
    EXPECT_EQ(item.path, folder + "/歌手/歌" + std::to_string(n) + ".mp3");
    EXPECT_TRUE(read_file(item.path) == bodies[static_cast<std::size_t>(n)]) << "byte-exact " << n;
    EXPECT_EQ(store.items.at(item.id), item) << "stored as it is";
  }
  EXPECT_TRUE(fs::exists(folder + "/歌手/歌0.lrc"));
  EXPECT_LE(most_running, 2);

  // Again: all there already. One file gone: that one comes again.
  EXPECT_EQ(queue->add(songs, folder).already_downloaded, 6);
  // A finished entry alone does not count as downloaded, the file must still be there. Song 3 is
  // therefore fetched again, while song 4 is only reported.
  fs::remove(folder + "/歌手/歌3.mp3");
  const QueueAddReport again = queue->add({songs[3], songs[4]}, folder);
  EXPECT_EQ(again.added.size(), 1u);
  EXPECT_EQ(again.already_downloaded, 1);
  ASSERT_TRUE(run_until_idle());
  EXPECT_TRUE(read_file(folder + "/歌手/歌3.mp3") == bodies[3]);
}

// Two at a time at most, and a second between two starts to one host, while
// another host is not held up by it.
TEST_F(DownloadQueueTest, ConcurrencyAndTheGapBetweenStartsToOneHost) {
  testing::SongServer other;
  std::vector<Song> songs;
  for (int n = 0; n < 4; ++n) {
    served("/a" + std::to_string(n), 50000, n);
    songs.push_back(song(n, "/a" + std::to_string(n)));
  }
  other.put("/b", {song_bytes(50000, 9)});
  songs.push_back(Song{"b", "other", other.url("/b"), "", "kugou"});
  make_queue();
  // The ids come back in the order of the songs, which makes the last one the song from the other
  // server.
  const QueueAddReport report = queue->add(songs, folder);
  ASSERT_TRUE(run_until_idle());
  EXPECT_EQ(queue->counts().finished, 5);
  EXPECT_LE(most_running, 2);
  std::vector<SteadyTime> first_host;
  for (const auto& [id, when] : starts) {
    if (id != report.added.back()) first_host.push_back(when);
  }
  ASSERT_EQ(first_host.size(), 4u);
  // Measured on the fake clock, so the fourth start comes at least 3 seconds after the first
  // without any real waiting.
  for (std::size_t i = 1; i < first_host.size(); ++i) EXPECT_GE(first_host[i] - first_host[i - 1], 1000ms);
  // The other server's song was added last and still starts before the fourth song of the first
  // server.
  EXPECT_LT(started_at.at(report.added.back() * 1000 + 1), first_host.back()) << "the other host went between";
}

// Settings saved while the queue runs hold for the songs that start after:
// the new template names them, the new proxy carries them.
TEST_F(DownloadQueueTest, NewSettingsHoldForTheSongsThatStartAfter) {
  served("/a", 1000, 1);
  served("/b", 1000, 2);
  served("/c", 1000, 3);
  make_queue();
  queue->add({song(1, "/a")}, folder);
  ASSERT_TRUE(run_until_idle());

  // Changing the copy does not affect the queue until set_settings is called.
  QueueSettings changed = settings;
  changed.name_template = "{title}";
  queue->set_settings(changed);
  queue->add({song(2, "/b")}, folder);
  ASSERT_TRUE(run_until_idle());
  // The song that finished under the old template keeps its path with the singer's folder; only
  // the later one is named by title alone.
  EXPECT_EQ(queue->items().at(0).path, folder + "/歌手/歌1.mp3");
  EXPECT_EQ(queue->items().at(1).path, folder + "/歌2.mp3");

  changed.limits.proxy = "http://127.0.0.1:1";  // nothing listens there
  // With a single try the refused connection fails the item at once instead of leading to retries.
  changed.retry.max_tries = 1;
  queue->set_settings(changed);
  queue->add({song(3, "/c")}, folder);
  ASSERT_TRUE(run_until_idle());
  EXPECT_EQ(queue->items().at(2).state, QueueState::Failed);
  EXPECT_EQ(server.requests().size(), 2u) << "the song went to the proxy, not the server";
}

TEST_F(DownloadQueueTest, TransientFailuresAreRetriedWithBackOffAndResume) {
  const std::string body = served("/song", 300 * 1000, 1);
  // Faults are used up in the order they are queued, one per request, and the request after them
  // is served normally.
  server.fail_next("/song", testing::SongFault::answer(503));
  server.fail_next("/song", testing::SongFault::answer(429, "30"));
  server.fail_next("/song", testing::SongFault::cut(100 * 1000));  // cut short
  settings.retry.max_tries = 5;
  make_queue();
  queue->add({song(1, "/song")}, folder);
  ASSERT_TRUE(run_until_idle());
  EXPECT_EQ(only_item().state, QueueState::Finished) << only_item().last_error;
  // The count runs 1 for the 503, 2 for the 429 and 3 for the cut. The 100000 bytes from that try
  // make it count as 1 again, so the successful one is 2.
  EXPECT_EQ(only_item().tries, 2) << "the cut try brought bytes: counted afresh from it";
  EXPECT_TRUE(read_file(only_item().path) == body);
  const QueueItemId id = only_item().id;
  EXPECT_GE(started_at.at(id * 1000 + 2) - started_at.at(id * 1000 + 1), 500ms) << "backed off";
  // The server asked for 30 seconds, which must win over the queue's own shorter back-off.
  EXPECT_GE(started_at.at(id * 1000 + 3) - started_at.at(id * 1000 + 2), 30s) << "Retry-After";
  EXPECT_EQ(server.requests().back().range, "bytes=100000-") << "the cut one resumed";
}

TEST_F(DownloadQueueTest, TriesRunOutAndPermanentFailuresFailAtOnce) {
  struct Case {
    std::string what;
    std::string url;
    std::vector<testing::SongFault> faults;
    std::string reason;
    int requests;
  };
  // Only /song is put on the server, so /gone is answered with 404 without a queued fault.
  served("/song", 1000, 1);
  using testing::SongFault;
  // A 503 may pass, so it uses up all 3 tries. The 404, the 410 and a requested wait of 86400
  // seconds, a whole day, end the item after one request, and an ftp address is turned down before
  // any request.
  const std::vector<Case> cases = {
      {"503 every time",
       server.url("/song"),
       {SongFault::answer(503), SongFault::answer(503), SongFault::answer(503)},
       "服务器出错（HTTP 503）",
       3},
      {"404", server.url("/gone"), {}, "服务器出错（HTTP 404）", 1},
      {"410", server.url("/song"), {SongFault::answer(410)}, "服务器出错（HTTP 410）", 1},
      {"a refused scheme", "ftp://127.0.0.1/song.mp3", {}, "不支持的下载地址", 0},
      {"Retry-After too far off", server.url("/song"), {SongFault::answer(429, "86400")}, "服务器出错（HTTP 429）", 1},
  };
  settings.retry.max_tries = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = c.url.substr(c.url.rfind('/'));
    // The server and its counter live through all the cases, so each case looks only at the
    // difference.
    const int before = server.requests_for(path);
    for (const auto& fault : c.faults) server.fail_next(path, fault);
    make_queue();
    queue->add({Song{"t", "s", c.url, "", "netease"}}, folder);
    ASSERT_TRUE(run_until_idle());
    EXPECT_EQ(only_item().state, QueueState::Failed);
    EXPECT_EQ(only_item().last_error, c.reason);
    if (c.requests > 0) {
      EXPECT_EQ(server.requests_for(path) - before, c.requests);
    }
    // The store is shared by the cases as well, and cancelling removes the failed item from it
    // before the next queue is made.
    queue->cancel({only_item().id});
  }
}

// A part that cannot be continued: the server ignores Range (200), the file
// changed (If-Range fails, 200), or it answers 206 for a changed file.
TEST_F(DownloadQueueTest, ResumeRestartsWhenThePartCannotBeContinued) {
  struct Case {
    const char* what;
    bool ignore_range, changes, ignore_if_range;
  };
  const Case cases[] = {{"range ignored", true, false, false},
                        {"file changed", false, true, false},
                        {"206 for a changed file", false, true, true}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = "/r" + std::to_string(n);
    std::string body = served(path, 400 * 1000, n);
    server.fail_next(path, testing::SongFault::cut(150 * 1000));
    make_queue();
    queue->add({song(n, path)}, folder);
    // The file may be swapped only after the cut try has ended with the item queued again. The
    // clock has not moved yet at that moment, so the retry cannot have begun.
    ASSERT_TRUE(run_until([&] { return only_item().tries == 1 && only_item().state == QueueState::Queued; }));
    // The new seed shifts every byte by 50 * 17 = 850, which is 82 modulo 256. Old bytes left from
    // the 150000 in the part file would therefore show up in the comparison.
    body = c.changes ? song_bytes(390 * 1000, n + 50) : body;
    server.put(path, {body, c.changes ? "\"2\"" : "\"1\"", "Wed, 16 Dec 2026 10:00:00 GMT", c.ignore_range,
                      c.ignore_if_range});
    ASSERT_TRUE(run_until_idle());
    EXPECT_EQ(only_item().state, QueueState::Finished) << only_item().last_error;
    EXPECT_TRUE(read_file(only_item().path) == body) << "byte-exact";
    EXPECT_FALSE(fs::exists(only_item().path + ".part"));
    queue->cancel({only_item().id});
    EXPECT_TRUE(fs::exists(folder + "/歌手/歌" + std::to_string(n) + ".mp3")) << "a finished file stays";
    // A new number gives the next case its own path and title, since the finished file of this one
    // stays in the folder.
    ++n;
  }
}

TEST_F(DownloadQueueTest, PauseResumeAndCancelManyAtOnce) {
  std::vector<Song> songs;
  std::vector<std::string> bodies;
  for (int n = 0; n < 3; ++n) {
    const std::string path = "/p" + std::to_string(n);
    bodies.push_back(song_bytes(600 * 1000, n));
    server.put(path, {bodies.back(), "\"1\"", "Wed, 16 Dec 2026 10:00:00 GMT", false, false, 400 * 1000});
    songs.push_back(song(n, path));
  }
  // The clock stands still while a song is running, so with a gap the second song could not start
  // beside the first and the wait for bytes in both would time out.
  settings.host_gap = 0ms;
  make_queue();
  const std::vector<QueueItemId> ids = queue->add(songs, folder).added;
  ASSERT_TRUE(run_until([&] { return queue->items()[0].bytes > 0 && queue->items()[1].bytes > 0; }));
  queue->pause(ids);
  // Pausing does not stop a transfer at once, so the test also waits for the queue to become idle.
  ASSERT_TRUE(run_until([&] { return queue->counts().paused == 3 && queue->idle(); }))
      << queue->counts().paused << " paused, " << queue->counts().running << " running, idle " << queue->idle();
  // An item that had not started has no path yet and therefore no part to look for.
  for (const QueueItem& item : queue->items())
    if (!item.path.empty()) {
      EXPECT_TRUE(fs::exists(item.path + ".part")) << "kept for the resume";
    }

  queue->cancel({ids[2]});
  EXPECT_EQ(queue->items().size(), 2u);
  EXPECT_FALSE(store.items.contains(ids[2]));
  // The list still holds the cancelled id, which must be passed over without bringing the item
  // back.
  queue->resume(ids);
  ASSERT_TRUE(run_until_idle());
  for (int n = 0; n < 2; ++n) {
    EXPECT_EQ(queue->items()[static_cast<std::size_t>(n)].state, QueueState::Finished);
    EXPECT_TRUE(read_file(queue->items()[static_cast<std::size_t>(n)].path) == bodies[static_cast<std::size_t>(n)]);
  }
  int resumed = 0;
  for (const auto& seen : server.requests()) resumed += seen.range.empty() ? 0 : 1;
  // Both remaining songs had bytes before the pause, so each must ask for the rest with a Range
  // header.
  EXPECT_GE(resumed, 2);
  EXPECT_FALSE(fs::exists(folder + "/歌手/歌2.mp3.part"));
}

// A full disk, a folder gone and no permission fail that item with the
// reason, keep its part, and the others go on.
TEST_F(DownloadQueueTest, FileSystemTroubleFailsOnlyThatItem) {
  // 256 KiB is 262144 bytes, so the song of 1000000 bytes cannot fit and runs into the end of the
  // disk midway.
  testing::SmallDisk disk(256 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  const std::string good = served("/good", 300 * 1000, 1);
  served("/big", 1000 * 1000, 2);
  served("/other", 1000, 3);
  const std::string locked = (temp / "locked").string();
  fs::create_directories(locked);
  ::chmod(locked.c_str(), 0555);
  // Requiring free space could turn the small disk down before anything is written; with 0 the
  // write itself has to fail, which leaves a part to check.
  settings.limits.min_free_bytes = 0;
  settings.name_template = "{title}";
  make_queue();
  queue->add({song(1, "/good")}, folder);
  queue->add({song(2, "/big")}, disk.path().string());
  // This folder is never created. The queue makes the singer's folder inside a target, but not the
  // target itself.
  queue->add({song(3, "/other")}, (temp / "vanished").string());
  // Permission bits do not hold root back, so the locked folder is tried only for an ordinary
  // user.
  const bool root = ::geteuid() == 0;
  if (!root) queue->add({song(4, "/other")}, locked);
  ASSERT_TRUE(run_until_idle());
  EXPECT_EQ(queue->items()[0].state, QueueState::Finished);
  EXPECT_TRUE(read_file(queue->items()[0].path) == good);
  EXPECT_EQ(queue->items()[1].state, QueueState::Failed);
  EXPECT_EQ(queue->items()[1].last_error, "磁盘已满");
  EXPECT_GT(fs::file_size(queue->items()[1].path + ".part"), 0u) << "the part stays";
  EXPECT_EQ(queue->items()[2].state, QueueState::Failed);
  EXPECT_EQ(queue->items()[2].last_error, "文件夹不存在");
  if (!root) {
    EXPECT_EQ(queue->items()[3].last_error, "没有写入权限");
  }
}

TEST_F(DownloadQueueTest, UnfinishedItemsFoundAtStartResumeOrWaitAsSet) {
  const std::string body = served("/song", 200 * 1000, 1);
  // Looks like what a process leaves when it dies in mid-transfer: still marked as running, with a
  // path, an ETag and a part file. The byte count is not set, so the resume point must come from
  // the size of the part.
  QueueItem left;
  left.id = 7;
  left.state = QueueState::Running;
  left.song = song(1, "/song");
  left.folder = folder;
  left.path = folder + "/歌手/歌1.mp3";
  left.etag = "\"1\"";
  fs::create_directories(folder + "/歌手");
  {
    std::ofstream part(left.path + ".part", std::ios::binary);
    part << body.substr(0, 50000);
  }
  // A finished neighbour must not be counted among the unfinished items.
  QueueItem done = left;
  done.id = 3;
  done.state = QueueState::Finished;
  // The paused variant is never pumped, so it leaves the part untouched. The automatic one comes
  // second because its queue is the one that runs after the loop.
  for (const bool automatic : {false, true}) {
    SCOPED_TRACE(automatic ? "automatically" : "on request");
    settings.resume_on_start = automatic;
    make_queue({left, done});
    EXPECT_EQ(queue->unfinished_at_start(), 1);
    EXPECT_EQ(queue->item(7)->state, automatic ? QueueState::Queued : QueueState::Paused);
    // The new state is saved during construction, before the first pump, so another crash at this
    // point would not leave the item marked as running.
    EXPECT_EQ(store.items.at(7).state, queue->item(7)->state);
    // A paused item leaves the queue idle, a queued one does not.
    EXPECT_TRUE(queue->idle() != automatic);
  }
  ASSERT_TRUE(run_until_idle());
  EXPECT_EQ(queue->item(7)->state, QueueState::Finished);
  EXPECT_TRUE(read_file(left.path) == body);
  EXPECT_EQ(server.requests().back().range, "bytes=50000-");
  // The song is known as finished and its file exists, so adding it again brings in nothing.
  EXPECT_EQ(queue->add({left.song}, folder).added.size(), 0u);
}

}  // namespace
}  // namespace lirova
