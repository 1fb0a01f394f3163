// The downloads role over Qt: the download queue of download/download_queue.h
// run on the window's thread, its summary along the bottom strip and the
// downloads view.
//
// A batch of songs is asked one folder (none when an automatic folder is
// set) and queued; the queue names, fetches, retries and resumes each, and
// keeps them in the library when it has one this run (else in memory). The
// summary ("下载中 3 / 12") opens the view, where each item shows its
// progress, speed and what happened, with pause, resume, cancel, retry and
// open folder on the selected ones. A desktop notification says when a round
// of downloads has ended.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "download/download_queue.h"
#include "download/download_queue_texts.h"
#include "download/song_downloads.h"
#include "music/settings.h"
#include "ui/downloads.h"
#include "ui/qt/desktop_folders.h"

class QFileDialog;
class QTimer;
class QWidget;

namespace lirova::ui::qt {

class DesktopNotifier;
class DownloadPanel;
class DownloadsView;

struct DownloadManagerSetup {
  QueueSettings queue;            // naming, politeness, tries, the transfers' limits
  DownloadFolders folders;        // see desktop_download_folders
  std::string remembered_folder;  // where the user saved last time; empty when not known
  // Hears each folder the user picks in the prompt, on this thread.
  std::function<void(const std::string&)> on_folder_chosen;
  bool notifications = true;  // a desktop notification when a round ends
};

// The transfers' proxy and size cap, as the settings say.
DownloadLimits download_limits(const Settings& settings);
// The queue's naming, politeness, tries and resuming, and those limits.
QueueSettings queue_settings(const Settings& settings);

class DownloadManager : public QObject, public Downloads {
  Q_OBJECT
 public:
  // window gives the window the summary and the prompt belong to, asked when
  // needed: the main window may be made after this.
  DownloadManager(std::function<QWidget*()> window, DownloadManagerSetup setup);
  // Stops the transfers, keeping their part files for the next run.
  ~DownloadManager() override;

  void start_many(const std::vector<Song>& songs) override;

  // The library's store and the items it held at start, once it is open.
  // Before any download: the queue then lives in the library, and the
  // unfinished items go on (or wait, paused, as the settings say). After one,
  // this run's queue stays in memory.
  void use_library(QueueStore& store, std::vector<QueueItem> loaded);

  void show_view(ViewPlace place) override { open_view(place); }
  // Settings saved while running: naming, concurrency, politeness, tries, the
  // proxy and the size cap hold for the songs that start from now on;
  // notifications go on or off at once.
  void apply_settings(const Settings& settings);
  // The folder prompt of the downloads, opened at start (else where the user
  // saved last); on_chosen gets the folder, or nothing when cancelled.
  void choose_folder(const std::string& start, std::function<void(std::optional<std::string>)> on_chosen);
  // Where the prompt opens from now on.
  void set_remembered_folder(const std::string& folder) { setup_.remembered_folder = folder; }
  // The downloads view, made on first use (and made again when it is wanted
  // in another place), shown.
  DownloadsView* open_view(ViewPlace place = ViewPlace::OwnWindow);
  // Where the view goes in the main window's list area, and who shows it
  // there when the summary is clicked (the logic, which opens "我的" at 下载).
  // Without them the view is a window of its own.
  void set_list_area(std::function<QWidget*()> area, std::function<void()> show_in_area);
  const DownloadQueue* queue() const { return queue_.get(); }

 private:
  struct Speed {
    std::chrono::steady_clock::time_point at;
    long long bytes = 0;
    double bytes_per_second = 0;
  };
  class MemoryStore final : public QueueStore {
   public:
    void save(const QueueItem&) override {}
    void remove(QueueItemId) override {}
  };

  DownloadQueue& ensure_queue();
  void add(const std::vector<Song>& songs, const std::string& folder);
  void ask_folder(std::vector<Song> songs);
  QFileDialog* folder_prompt(const std::string& start);
  void wake();
  void pump();
  void changed(const QueueItem& item);
  void removed(QueueItemId id);
  void join_round(const std::vector<QueueItemId>& ids);
  void refresh_summary();
  void round_ended();
  void dismiss();
  void show_item(const QueueItem& item);
  void open_folders(const std::vector<QueueItemId>& ids);
  DownloadPanel* panel();

  std::function<QWidget*()> window_;
  std::function<QWidget*()> list_area_;
  std::function<void()> show_in_area_;
  DownloadManagerSetup setup_;
  MemoryStore memory_store_;
  QueueStore* store_ = &memory_store_;
  std::vector<QueueItem> loaded_;
  std::unique_ptr<DownloadQueue> queue_;
  std::atomic<bool> pump_posted_{false};
  QTimer* timer_;
  DesktopNotifier* notifier_;
  QTimer* dismiss_timer_;
  QPointer<DownloadPanel> panel_;
  QPointer<DownloadsView> view_;
  QPointer<QFileDialog> prompt_;
  std::vector<Song> waiting_;  // songs asked for while the prompt is open
  std::map<QueueItemId, QueueState> states_;
  std::map<QueueItemId, Speed> speeds_;
  std::set<QueueItemId> round_;
  int round_skipped_ = 0;
  bool round_busy_ = false;
};

}  // namespace lirova::ui::qt
