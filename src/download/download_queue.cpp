/*
 * Runs a stored list of song downloads: pump() starts due items within a concurrency limit and a
 * gap per host, and results come back to the list as news. The transfer callbacks do not touch the
 * items; they append to Shared under its mutex and wake the owner, whose next pump() applies the
 * news. The items and the maps beside them have no lock, so the queue's methods belong on one
 * thread. An entry in running_ lasts until the Finished news is taken, even if the item was paused
 * or removed meanwhile, which keeps an item from having two transfers at once.
 */
#include "download/download_queue.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <utility>

#include "diagnostics/diagnostics.h"
#include "download/download_name.h"
#include "download/lyrics_file.h"
#include "download/song_downloads.h"
#include "download/song_tags.h"
#include "http/url.h"
#include "text/text.h"

namespace lirova {
namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

// lstat does not follow links, so a symbolic link whose target is missing still counts as a taken
// name.
bool exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// -1 stands for a missing file and for anything but a regular file, which start() tells apart from
// an empty part file of size 0.
long long file_size(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return static_cast<long long>(info.st_size);
}

bool is_unfinished(QueueState state) {
  return state == QueueState::Queued || state == QueueState::Running || state == QueueState::Paused;
}

// The sub-folders a template named, made inside folder (which must exist:
// one that vanished fails the item rather than coming back empty).
void make_sub_folders(const std::string& folder, const std::string& relative) {
  std::string path = folder;
  // Each slash ends one folder: "A/B/c.mp3" makes "A", then "A/B", and leaves the file name alone.
  // Parents come first because mkdir makes one level only.
  for (std::size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1)) {
    path = folder + "/" + relative.substr(0, slash);
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return;
  }
}

// Without a slash, rfind gives npos, and npos + 1 wraps to 0, so the whole string is returned.
std::string file_name_of(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

// The queue and the callbacks hold this through a shared_ptr, so it lives as long as either needs
// it. The mutex guards news and reserved; wake is set before the first transfer starts and is read
// without it.
struct DownloadQueue::Shared {
  struct News {
    enum class Kind { Placed, Progress, Finished } kind;
    QueueItemId id = 0;
    std::string path;  // Placed: the file; empty when no name could be made
    DownloadResponse response;
    DownloadProgress progress;
    DownloadResult result;
  };

  std::function<void()> wake;
  std::mutex mutex;
  std::deque<News> news;
  std::set<std::string> reserved;  // files being written

  void tell(News item) {
    {
      std::lock_guard lock(mutex);
      news.push_back(std::move(item));
    }
    // Called with the mutex released, so an owner that wakes at once can take the news without
    // waiting for this thread.
    if (wake) wake();
  }

  // A name in the item's folder for the response, free of existing files,
  // part files and files being written; reserved until the transfer ends.
  std::string place(const QueueItem& item, const std::string& name_template, const DownloadResponse& response) {
    const std::string url = response.final_url.empty() ? gbk_to_utf8(item.song.url) : response.final_url;
    const NameFields fields{gbk_to_utf8(item.song.singer), gbk_to_utf8(item.song.title),
                            gbk_to_utf8(item.song.service)};
    const std::string relative =
        templated_song_path(name_template, fields, download_extension(response.content_type, url));
    make_sub_folders(item.folder, relative);
    const std::string folder_of_file =
        item.folder + (relative.find('/') == std::string::npos ? "" : "/" + relative.substr(0, relative.rfind('/')));
    const bool with_lyrics = !item.song.lyrics.empty();
    // The lock covers both the search and the insert; otherwise two responses arriving together
    // could find the same name free. Looking for ".part" as well keeps a new song off the part
    // file of a paused item.
    std::lock_guard lock(mutex);
    const std::string name = unique_file_name(file_name_of("/" + relative), [&](const std::string& candidate) {
      const std::string path = folder_of_file + "/" + candidate;
      return reserved.contains(path) || exists(path) || exists(path + ".part") ||
             (with_lyrics && exists(lyrics_path_for(path)));
    });
    if (name.empty()) return {};
    const std::string path = folder_of_file + "/" + name;
    reserved.insert(path);
    return path;
  }

  // An item that goes on under a path it already had may hold no reservation; erasing is then a
  // no-op.
  void release(const std::string& path) {
    std::lock_guard lock(mutex);
    reserved.erase(path);
  }
};

void WriterQueueStore::save(const QueueItem& item) {
  // The item is captured by value, so the caller may change or erase its own while the job waits.
  // A failure is only reported; the queue goes on with what it has in memory.
  writer_.post([item](Database& db) {
    if (DbResult<Done> saved = save_queue_item(db, item); !saved.ok())
      diagnostics::report(diagnostics::Area::Download, "download queue item not saved: " + saved.error.what);
  });
}

void WriterQueueStore::remove(QueueItemId id) {
  writer_.post([id](Database& db) {
    if (DbResult<Done> removed = delete_queue_item(db, id); !removed.ok())
      diagnostics::report(diagnostics::Area::Download, "download queue item not removed: " + removed.error.what);
  });
}

DbResult<std::vector<QueueItem>> load_queue(LibraryWriter& writer) {
  return writer.submit([](Database& db) { return load_queue_items(db); }).get();
}

QueueEnvironment real_queue_environment(std::function<void()> wake) {
  // The shared_ptr lets copies of the function draw from one sequence instead of each repeating
  // the same numbers.
  auto generator = std::make_shared<std::mt19937_64>(std::random_device{}());
  return {
      [] { return std::chrono::steady_clock::now(); },
      [] { return std::chrono::system_clock::now(); },
      [generator] { return std::uniform_real_distribution<double>(0.0, 1.0)(*generator); },
      std::move(wake),
  };
}

void QueueWaker::wake() {
  {
    std::lock_guard lock(mutex_);
    // The flag keeps a wake that comes while nobody is waiting: the next wait() returns at once.
    // Several wakes before a wait count as one.
    pending_ = true;
  }
  woken_.notify_all();
}

void QueueWaker::wait(std::optional<std::chrono::steady_clock::time_point> until) {
  std::unique_lock lock(mutex_);
  if (until)
    woken_.wait_until(lock, *until, [&] { return pending_; });
  else
    woken_.wait(lock, [&] { return pending_; });
  pending_ = false;
}

DownloadQueue::DownloadQueue(QueueSettings settings, QueueStore& store, QueueEnvironment environment,
                             std::vector<QueueItem> loaded)
    : settings_(std::move(settings)),
      store_(store),
      environment_(std::move(environment)),
      items_(std::move(loaded)),
      shared_(std::make_shared<Shared>()),
      downloader_(std::make_unique<Downloader>(settings_.limits)) {
  shared_->wake = environment_.wake;
  // Ids grow as songs are added, so this restores the order of adding, in which pump() starts
  // items.
  std::sort(items_.begin(), items_.end(), [](const QueueItem& a, const QueueItem& b) { return a.id < b.id; });
  for (QueueItem& item : items_) {
    next_id_ = std::max(next_id_, item.id + 1);
    if (!is_unfinished(item.state)) continue;
    ++unfinished_at_start_;
    // A Running state loaded from the store belongs to a transfer that no longer exists. Every
    // unfinished item, a paused one too, gets the one state the setting asks for.
    const QueueState state = settings_.resume_on_start ? QueueState::Queued : QueueState::Paused;
    if (item.state == state) continue;
    item.state = state;
    store_.save(item);
  }
}

// A transfer already started also keeps the name template it captured; concurrency and host gap
// apply from the next pump().
void DownloadQueue::set_settings(const QueueSettings& settings) {
  settings_ = settings;
  downloader_->set_limits(settings_.limits);
}

DownloadQueue::~DownloadQueue() {
  // This must come first: it waits for the transfer threads, so afterwards no callback can add
  // news or use the raw Downloader pointer it captured.
  downloader_.reset();
  // What the transfers said before they ended (a name placed, the bytes so
  // far) goes to the store, so that the next start goes on from the same
  // part file; the owner hears no more.
  on_changed = nullptr;
  on_removed = nullptr;
  // A transfer cut off here reports Cancelled, which turns its Running item back into a Queued one
  // in the store.
  take_news();
}

// The pointer holds only until an item is added to or removed from items_.
QueueItem* DownloadQueue::find(QueueItemId id) {
  for (QueueItem& item : items_)
    if (item.id == id) return &item;
  return nullptr;
}

const QueueItem* DownloadQueue::item(QueueItemId id) const {
  for (const QueueItem& item : items_)
    if (item.id == id) return &item;
  return nullptr;
}

QueueCounts DownloadQueue::counts() const {
  QueueCounts counts;
  for (const QueueItem& item : items_) {
    switch (item.state) {
      case QueueState::Queued: ++counts.queued; break;
      case QueueState::Running: ++counts.running; break;
      case QueueState::Paused: ++counts.paused; break;
      case QueueState::Failed: ++counts.failed; break;
      case QueueState::Finished: ++counts.finished; break;
    }
  }
  return counts;
}

bool DownloadQueue::idle() const {
  // Checked apart from the states because a paused or removed item may still have a transfer
  // winding down.
  if (!running_.empty()) return false;
  return std::none_of(items_.begin(), items_.end(), [](const QueueItem& item) {
    return item.state == QueueState::Queued || item.state == QueueState::Running;
  });
}

void DownloadQueue::changed(QueueItem& item) {
  store_.save(item);
  if (on_changed) on_changed(item);
}

QueueAddReport DownloadQueue::add(const std::vector<Song>& songs, const std::string& folder) {
  QueueAddReport report;
  const auto now_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(environment_.wall_now().time_since_epoch()).count();
  for (const Song& song : songs) {
    bool skip = false;
    for (const QueueItem& item : items_) {
      // Songs are matched by address. A finished item whose file is gone does not block a new
      // download, while a failed one counts as queued. Songs added earlier in this call are in
      // items_ too, so an address given twice is queued once.
      if (item.song.url != song.url) continue;
      if (item.state == QueueState::Finished && !item.path.empty() && exists(item.path)) {
        ++report.already_downloaded;
        skip = true;
        break;
      }
      if (item.state != QueueState::Finished) {
        ++report.already_queued;
        skip = true;
        break;
      }
    }
    if (skip) continue;
    QueueItem item;
    item.id = next_id_++;
    item.song = song;
    // Trailing slashes go, since paths are built as folder + "/" + name; the size check keeps the
    // root "/" itself.
    item.folder = folder;
    while (item.folder.size() > 1 && item.folder.back() == '/') item.folder.pop_back();
    item.added_at_ms = now_ms;
    items_.push_back(item);
    report.added.push_back(item.id);
    changed(items_.back());
  }
  if (!report.added.empty() && environment_.wake) environment_.wake();
  return report;
}

void DownloadQueue::pause(const std::vector<QueueItemId>& ids) {
  for (const QueueItemId id : ids) {
    QueueItem* item = find(id);
    if (item == nullptr || (item->state != QueueState::Queued && item->state != QueueState::Running)) continue;
    if (auto it = running_.find(id); it != running_.end()) {
      // cancel() does not end the entry in running_; that happens with the Finished news. The flag
      // tells finished() to leave the state alone, as it may be Paused or already Queued again by
      // then.
      it->second.stopping = true;
      downloader_->cancel(it->second.transfer);
    }
    item->state = QueueState::Paused;
    changed(*item);
  }
}

void DownloadQueue::resume(const std::vector<QueueItemId>& ids) {
  for (const QueueItemId id : ids) {
    QueueItem* item = find(id);
    if (item == nullptr || (item->state != QueueState::Paused && item->state != QueueState::Failed)) continue;
    // A failed item gets a full set of tries again; a paused one keeps its count.
    if (item->state == QueueState::Failed) item->tries = 0;
    // A pause still winding down goes on once its transfer has ended.
    item->state = QueueState::Queued;
    item->last_error.clear();
    not_before_.erase(id);
    changed(*item);
  }
  if (environment_.wake) environment_.wake();
}

void DownloadQueue::cancel(const std::vector<QueueItemId>& ids) {
  for (const QueueItemId id : ids) {
    QueueItem* item = find(id);
    if (item == nullptr) continue;
    if (auto it = running_.find(id); it != running_.end()) {
      // The transfer may still be writing its part file, so take_news() removes that file once the
      // transfer has ended. Only an item without a transfer loses its part file right here.
      it->second.stopping = it->second.cancelled = true;
      downloader_->cancel(it->second.transfer);
    } else if (item->state != QueueState::Finished && !item->path.empty()) {
      ::unlink((item->path + ".part").c_str());
    }
    not_before_.erase(id);
    store_.remove(id);
    // From here on the item pointer is invalid, so everything that needs the item comes before.
    std::erase_if(items_, [id](const QueueItem& i) { return i.id == id; });
    if (on_removed) on_removed(id);
  }
}

void DownloadQueue::start(QueueItem& item) {
  // Counted before the transfer starts, so the retry decision sees 1 after the first try.
  ++item.tries;
  item.state = QueueState::Running;
  TransferStart how;
  how.keep_part = true;
  if (!item.path.empty()) {
    const std::string part = item.path + ".part";
    const long long size = file_size(part);
    // If-Range takes a strong ETag only; a weak one falls back to the date.
    const std::string validator = !item.etag.empty() && !item.etag.starts_with("W/") ? item.etag : item.last_modified;
    // Resuming needs both bytes and a validator. A part of 5000 bytes with a strong ETag asks for
    // the rest from 5000; with a weak ETag and no date the part is deleted and the transfer starts
    // at 0.
    if (size > 0 && !validator.empty()) {
      how.resume_from = size;
      how.if_range = validator;
    } else if (size >= 0) {
      ::unlink(part.c_str());  // nothing to tell whether it is the same file
    }
    item.bytes = std::max(size, 0LL);
  }
  const QueueItemId id = item.id;
  // A retry must keep its path: place() would find the item's own part file and choose a different
  // name.
  const std::string known_path = item.path;
  std::shared_ptr<Shared> shared = shared_;
  Downloader* downloader = downloader_.get();
  DownloadCallbacks callbacks;
  // Runs on the transfer's thread, so it works on copies of the item and the template; the
  // originals may change meanwhile.
  callbacks.on_response = [shared, downloader, id, known_path, snapshot = item,
                           name_template = settings_.name_template](DownloadId transfer,
                                                                    const DownloadResponse& response) {
    std::string path = known_path;
    if (path.empty()) path = shared->place(snapshot, name_template, response);
    Shared::News news{Shared::News::Kind::Placed, id, path, response, {}, {}};
    // Told before the destination is set, and the transfer writes nothing until then, so the owner
    // gets the name ahead of news about the bytes.
    shared->tell(std::move(news));
    downloader->set_destination(transfer, path);  // empty: no name, the transfer ends
  };
  callbacks.on_progress = [shared, id](DownloadId, const DownloadProgress& progress) {
    shared->tell({Shared::News::Kind::Progress, id, {}, {}, progress, {}});
  };
  callbacks.on_complete = [song = item.song, keep_free = settings_.limits.min_free_bytes](
                              DownloadId, int part_fd, const std::string& part_path) {
    if (song.title.empty() && song.singer.empty() && song.lyrics.empty()) return;
    const SongTagsResult tagged = write_song_tags(part_fd, part_path, song, keep_free);
    if (!tagged.written)
      diagnostics::report(diagnostics::Area::Download, "no tags written to " + part_path + ": " + tagged.reason);
  };
  callbacks.on_finished = [shared, id, lyrics = gbk_to_utf8(item.song.lyrics)](DownloadId,
                                                                               const DownloadResult& result) {
    // The lyrics are written before the Finished news, so an item shown as finished has had its
    // .lrc file attempted. A failure there leaves the song's own result as it is.
    if (result.outcome == DownloadOutcome::Done && !lyrics.empty()) {
      const LyricsFileResult saved = save_lyrics_file(result.path, lyrics);
      if (saved.outcome == LyricsFileOutcome::Failed)
        diagnostics::report(diagnostics::Area::Download, "lyrics not saved to " + saved.path + ": " + saved.detail);
    }
    shared->tell({Shared::News::Kind::Finished, id, {}, {}, {}, result});
  };
  const DownloadId transfer = downloader_->start(gbk_to_utf8(item.song.url), std::move(callbacks), how);
  // No callback runs for a refused address, so no running_ entry is made and the item fails
  // without a retry.
  if (transfer == 0) {
    item.state = QueueState::Failed;
    item.last_error = "不支持的下载地址";
    changed(item);
    return;
  }
  // Callbacks may have run before this entry exists, but their news waits in Shared until
  // take_news() runs on this thread, so none is dropped for want of the entry.
  running_[id].transfer = transfer;
  running_[id].bytes_at_start = how.resume_from;
  changed(item);
}

// Settles the item's next state from the result. The caller has already taken the transfer out of
// running_ and saves the item afterwards. Done is tested first, so a file completed while a pause
// was under way still counts as finished.
void DownloadQueue::finished(QueueItem& item, Running& running, const DownloadResult& result) {
  const std::string reserved = item.path;
  if (result.outcome == DownloadOutcome::Done) {
    item.state = QueueState::Finished;
    item.bytes = result.bytes;
    item.total = result.bytes;
    item.last_error.clear();
    return;
  }
  // A try that ended with no bytes and no part kept leaves the earlier count standing.
  if (result.bytes > 0 || result.part_kept) item.bytes = result.bytes;
  // Must precede the Cancelled test: an empty destination cancels the transfer, and the item would
  // otherwise go back to the queue and meet the same trouble again.
  if (running.unnamed) {
    item.state = QueueState::Failed;
    item.last_error = "无法为歌曲取名";
    return;
  }
  if (running.stopping || result.outcome == DownloadOutcome::Cancelled) {
    // Paused (or queued again since): the part stays for the resume.
    if (!running.stopping && item.state == QueueState::Running) item.state = QueueState::Queued;
    return;
  }
  // A try that brought bytes starts the count again, and the server that
  // sent them is there: the next one goes on from the part at once.
  const bool progressed = result.part_kept && result.bytes > running.bytes_at_start;
  // The try just made counts as the first. Resumed at 4000 and ended at 9000, tries goes back to
  // 1; ended at 4000, the count stands and moves towards the limit.
  if (progressed) item.tries = 1;
  const std::string reason = download_failure_reason(result, settings_.limits.max_body_bytes);
  RetryDecision decision =
      decide_retry(result, item.tries, settings_.retry, environment_.wall_now(), environment_.random());
  // A Retry-After from the server outranks the immediate retry.
  if (progressed && result.retry_after.empty()) decision.wait = std::chrono::milliseconds(0);
  // The part file and its validators go together: an old ETag beside a new part could join bytes
  // of two versions. The path stays, so the next try uses the same name.
  if (decision.from_zero && !item.path.empty()) {
    ::unlink((item.path + ".part").c_str());
    item.bytes = 0;
    item.etag.clear();
    item.last_modified.clear();
  }
  if (!decision.retry) {
    item.state = QueueState::Failed;
    item.last_error = reason;
    return;
  }
  item.state = QueueState::Queued;
  item.last_error = reason + "，稍后重试";
  // Kept on the steady clock and in memory only, so a restarted program does not wait out the
  // delay.
  not_before_[item.id] = environment_.now() + decision.wait;
}

void DownloadQueue::take_news() {
  std::deque<Shared::News> news;
  {
    std::lock_guard lock(shared_->mutex);
    // The swap keeps the lock short: transfer threads can go on reporting while the batch is
    // worked through, and their news waits for the next call.
    news.swap(shared_->news);
  }
  for (Shared::News& one : news) {
    auto running = running_.find(one.id);
    if (running == running_.end()) continue;
    // Null when the item was cancelled while its transfer was still ending; the cases below then
    // only clean up.
    QueueItem* item = find(one.id);
    switch (one.kind) {
      case Shared::News::Kind::Placed:
        if (one.path.empty()) running->second.unnamed = true;
        if (item == nullptr || one.path.empty()) break;
        item->path = one.path;
        item->etag = one.response.etag;
        item->last_modified = one.response.last_modified;
        item->total = one.response.total_bytes;
        // After a part of 5000 bytes, a 206 gives 5000 here and a 200 gives 0, since the file is
        // then written from its start.
        item->bytes = one.response.resumed_from;
        changed(*item);  // the name and validators, before any byte: kill -9 may follow
        break;
      case Shared::News::Kind::Progress:
        if (item == nullptr) break;
        item->bytes = one.progress.received_bytes;
        if (one.progress.total_bytes >= 0) item->total = one.progress.total_bytes;
        // Progress is not saved, as it comes several times a second; start() reads the size of the
        // part file instead.
        if (on_changed) on_changed(*item);
        break;
      case Shared::News::Kind::Finished: {
        // Copied because the erase destroys the entry. Erasing it also frees the slot for the
        // pump() that called this.
        Running state = running->second;
        running_.erase(running);
        if (item == nullptr) {
          // Cancelled: its part goes; a file that got finished stays.
          if (one.result.outcome != DownloadOutcome::Done && !one.result.path.empty())
            ::unlink((one.result.path + ".part").c_str());
        } else {
          finished(*item, state, one.result);
          changed(*item);
        }
        // Released last: earlier, another transfer could claim the path and have its new part file
        // removed by the unlink above.
        if (!one.result.path.empty()) shared_->release(one.result.path);
        break;
      }
    }
  }
}

// Returns the earliest moment at which an item held back by a delay or a host gap can start. Empty
// means no item it looked at waits for a time, and the next wake has to bring the next call.
std::optional<SteadyTime> DownloadQueue::pump() {
  take_news();
  const SteadyTime now = environment_.now();
  std::optional<SteadyTime> next;
  const auto wake_at = [&](SteadyTime when) { next = next ? std::min(*next, when) : when; };
  // Counts transfers, not Running items, so a paused one that is still ending keeps its slot.
  int running = static_cast<int>(running_.size());
  for (QueueItem& item : items_) {
    // Items past this point need no wake-up time, because the end of a running transfer wakes the
    // owner.
    if (running >= settings_.concurrency) break;
    if (item.state != QueueState::Queued || running_.contains(item.id)) continue;
    if (auto due = not_before_.find(item.id); due != not_before_.end()) {
      if (due->second > now) {
        wake_at(due->second);
        continue;
      }
      not_before_.erase(due);
    }
    const std::string host = url_host(gbk_to_utf8(item.song.url), false, true);
    // With a gap of 2 s and a start at 10 s, a call at 10.5 s asks to be woken at 12 s. The loop
    // goes on, so songs from other hosts are not held up.
    if (auto last = last_start_.find(host); last != last_start_.end() && last->second + settings_.host_gap > now) {
      wake_at(last->second + settings_.host_gap);
      continue;
    }
    last_start_[host] = now;
    start(item);
    // start() may have failed the item over its address, and then no slot is used.
    if (item.state == QueueState::Running) ++running;
  }
  return next;
}

}  // namespace lirova
