// The download queue: songs waiting, running, paused, failed and finished,
// kept in the library so that it outlives quitting, a crash and kill -9.
// Politeness (a concurrency limit, a gap between starts to one host), retry
// with back-off, resume from the part file, and a name from the template.
//
// Qt-free and single-threaded: its owner calls every method on one thread,
// and calls pump() when the environment's wake() says there is news (from a
// transfer's thread) or when the time pump() returned has come. Time and
// randomness come from the environment, so tests choose them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "download/download.h"
#include "download/name_template.h"
#include "download/retry_policy.h"
#include "library/download_queue_store.h"
#include "library/library_writer.h"
#include "music/song.h"

namespace lirova {

struct QueueSettings {
  std::string name_template = std::string(kDefaultNameTemplate);
  int concurrency = 2;
  std::chrono::milliseconds host_gap{1000};  // between two starts to one host
  RetrySettings retry;                       // five tries by default
  // Unfinished items found at start go on by themselves; else they wait,
  // paused, until resumed.
  bool resume_on_start = true;
  DownloadLimits limits;
};

// Where the queue keeps its items; each change is handed over whole.
class QueueStore {
 public:
  virtual ~QueueStore() = default;
  virtual void save(const QueueItem& item) = 0;
  virtual void remove(QueueItemId id) = 0;
};

// The library's writer thread as the store; a failed write goes to the log.
class WriterQueueStore : public QueueStore {
 public:
  explicit WriterQueueStore(LibraryWriter& writer) : writer_(writer) {}
  void save(const QueueItem& item) override;
  void remove(QueueItemId id) override;

 private:
  LibraryWriter& writer_;
};

// The items the library holds, read through its writer (waits for it).
DbResult<std::vector<QueueItem>> load_queue(LibraryWriter& writer);

struct QueueEnvironment {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<std::chrono::system_clock::time_point()> wall_now;  // for Retry-After dates
  std::function<double()> random;                                   // uniform in [0, 1)
  std::function<void()> wake;                                       // any thread: pump() has news
};

// The real clocks and a seeded generator.
QueueEnvironment real_queue_environment(std::function<void()> wake);

// For owners without an event loop: wake() from any thread, wait in one.
class QueueWaker {
 public:
  void wake();
  // Until woken or until `until` (forever when none).
  void wait(std::optional<std::chrono::steady_clock::time_point> until);

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  bool pending_ = false;
};

struct QueueAddReport {
  std::vector<QueueItemId> added;
  int already_downloaded = 0;  // same address, its file still there
  int already_queued = 0;      // same address, not finished yet
};

struct QueueCounts {
  int queued = 0, running = 0, paused = 0, failed = 0, finished = 0;
};

class DownloadQueue {
 public:
  // loaded: the items the store held at start; those not finished or failed
  // go on, or wait paused, as the settings say.
  DownloadQueue(QueueSettings settings, QueueStore& store, QueueEnvironment environment,
                std::vector<QueueItem> loaded = {});
  // Stops the transfers, keeping their part files; their items stay
  // unfinished in the store (with what the transfers last said), for the
  // next start.
  ~DownloadQueue();
  DownloadQueue(const DownloadQueue&) = delete;
  DownloadQueue& operator=(const DownloadQueue&) = delete;

  // folder: where the songs go (UTF-8); it must exist when each starts.
  QueueAddReport add(const std::vector<Song>& songs, const std::string& folder);
  void pause(const std::vector<QueueItemId>& ids);
  // Paused items go on; failed ones too, with their tries counted afresh.
  // (Tries count the ones in a row that brought no new bytes: a song cut
  // again and again while it grows is not given up.)
  void resume(const std::vector<QueueItemId>& ids);
  void retry(const std::vector<QueueItemId>& ids) { resume(ids); }
  // Takes items off the queue with their part files; a finished file stays.
  void cancel(const std::vector<QueueItemId>& ids);
  // New naming, concurrency, politeness, tries and limits, for the songs
  // that start from now on; running ones keep theirs. Call pump() after.
  void set_settings(const QueueSettings& settings);

  // Takes in what the transfers reported and starts what may start. The
  // time by which to call again at the latest; none when only a transfer's
  // news (a wake) can change anything.
  std::optional<std::chrono::steady_clock::time_point> pump();

  const std::vector<QueueItem>& items() const { return items_; }
  const QueueItem* item(QueueItemId id) const;
  QueueCounts counts() const;
  // Nothing queued or running.
  bool idle() const;
  // How many unfinished items were found at start.
  int unfinished_at_start() const { return unfinished_at_start_; }

  // Called after each change of an item, on the owner's thread.
  std::function<void(const QueueItem&)> on_changed;
  std::function<void(QueueItemId)> on_removed;

  struct Shared;

 private:
  struct Running {
    DownloadId transfer = 0;
    bool stopping = false;         // paused or cancelled by the user
    bool cancelled = false;        // then taken off the queue
    bool unnamed = false;          // no name could be made
    long long bytes_at_start = 0;  // in the part file when the try began
  };

  QueueItem* find(QueueItemId id);
  void start(QueueItem& item);
  void take_news();
  void changed(QueueItem& item);
  void finished(QueueItem& item, Running& running, const DownloadResult& result);

  QueueSettings settings_;
  QueueStore& store_;
  QueueEnvironment environment_;
  std::vector<QueueItem> items_;
  std::map<QueueItemId, Running> running_;
  std::map<QueueItemId, std::chrono::steady_clock::time_point> not_before_;
  std::map<std::string, std::chrono::steady_clock::time_point> last_start_;  // by host
  QueueItemId next_id_ = 1;
  int unfinished_at_start_ = 0;
  std::shared_ptr<Shared> shared_;          // what the transfers' threads touch
  std::unique_ptr<Downloader> downloader_;  // last: its threads end first
};

}  // namespace lirova
