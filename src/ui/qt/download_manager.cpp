/*
 * Runs one download queue from the window's event loop and keeps the display in step with it.
 * Songs go from start_many through a folder, set or asked for, into add, which makes the queue if
 * needed and joins the new items to the current round. wake posts pump, which runs the queue and
 * sets a timer for its next due time. The queue reports back through changed and removed, which
 * feed the view's rows and the round's summary. use_library has to come before the first add,
 * since the store is fixed when the queue is made.
 */
#include "ui/qt/download_manager.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "diagnostics/diagnostics.h"
#include "http/url.h"
#include "text/text.h"
#include "ui/qt/desktop_notifier.h"
#include "ui/qt/download_panel.h"
#include "ui/qt/downloads_view.h"
#include "ui/qt/qt_text.h"
#include "ui/theme.h"

namespace lirova::ui::qt {

namespace {

constexpr int kDoneSummaryMs = 30000;
constexpr auto kSpeedWindow = std::chrono::milliseconds(500);
constexpr int kMostFoldersOpened = 5;

// Paths stay std::string in the file system's own encoding and become QString only where Qt takes
// them; going through these two keeps names that are not plain ASCII intact.
QString from_local(const std::string& path) { return QFile::decodeName(path.c_str()); }
std::string to_local(const QString& path) { return QFile::encodeName(path).toStdString(); }

Rgb tone_colour(SummaryTone tone) {
  switch (tone) {
    case SummaryTone::Busy: return painted::kSummaryBusy;
    case SummaryTone::Done: return painted::kSummaryDone;
    case SummaryTone::Failed: return painted::kSummaryFailed;
  }
  // Reached only by a value outside the enumerators; the switch has no default.
  return painted::kSummaryBusy;
}

// How the view and the notification call the song.
QString song_label(const QueueItem& item) {
  const QString singer = to_qstring(item.song.singer), title = to_qstring(item.song.title);
  if (!singer.isEmpty() && !title.isEmpty()) return singer + QStringLiteral(" - ") + title;
  if (!title.isEmpty()) return title;
  // With no title the file name stands in: "/music/a.mp3" has its last slash at 6, so the text
  // from 7 on is "a.mp3". Without a slash, npos + 1 wraps to 0 and the whole path is used.
  if (!item.path.empty()) return from_local(item.path.substr(item.path.rfind('/') + 1));
  return to_qstring(item.song.url);
}

}  // namespace

DownloadLimits download_limits(const Settings& settings) {
  DownloadLimits limits;
  // Settings hold their text in GBK while the queue's side takes UTF-8, so the proxy here and the
  // name template below are converted.
  limits.proxy = gbk_to_utf8(settings.proxy);
  // Megabytes to bytes: 3 becomes 3,145,728. The cast comes before the shift because 2048 MB is
  // already 2^31, too large for a 32-bit int.
  limits.max_body_bytes = static_cast<long long>(settings.max_download_mb) << 20;
  return limits;
}

QueueSettings queue_settings(const Settings& settings) {
  QueueSettings queue;
  queue.name_template = gbk_to_utf8(settings.download_name_template);
  queue.concurrency = settings.download_concurrency;
  queue.host_gap = std::chrono::milliseconds(settings.download_host_gap_ms);
  queue.retry.max_tries = settings.download_tries;
  queue.resume_on_start = resumes_downloads_on_start(settings);
  queue.limits = download_limits(settings);
  return queue;
}

DownloadManager::DownloadManager(std::function<QWidget*()> window, DownloadManagerSetup setup)
    : window_(std::move(window)),
      setup_(std::move(setup)),
      timer_(new QTimer(this)),
      notifier_(new DesktopNotifier(this)),
      dismiss_timer_(new QTimer(this)) {
  setObjectName(QStringLiteral("download_manager"));
  // Single shot, because pump works out a new wait each time it runs.
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, [this] { pump(); });
  dismiss_timer_->setSingleShot(true);
  connect(dismiss_timer_, &QTimer::timeout, this, [this] { dismiss(); });
  // The window may outlive the event loop; transfers must not.
  connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { queue_.reset(); });
}

DownloadManager::~DownloadManager() {
  // First, so that no transfer's thread wakes this object while it goes.
  queue_.reset();
  // The window may stay, and a later manager show its own.
  delete panel_.data();
  delete view_.data();
}

// The store and the loaded items are taken at the first call; later calls return the same queue,
// so whatever it is to be built from must be in place before that.
DownloadQueue& DownloadManager::ensure_queue() {
  if (queue_) return *queue_;
  queue_ = std::make_unique<DownloadQueue>(setup_.queue, *store_, real_queue_environment([this] { wake(); }),
                                           std::move(loaded_));
  // A moved-from vector has no promised content, so it is emptied outright.
  loaded_.clear();
  queue_->on_changed = [this](const QueueItem& item) { changed(item); };
  queue_->on_removed = [this](QueueItemId id) { removed(id); };
  std::vector<QueueItemId> unfinished;
  // on_changed is set only after the queue is built, so the states it starts with are read off
  // here; otherwise an item's first progress report would count as a change of state. Finished and
  // failed items stay out of the round and so out of its total.
  for (const QueueItem& item : queue_->items()) {
    states_[item.id] = item.state;
    if (item.state == QueueState::Queued || item.state == QueueState::Paused) unfinished.push_back(item.id);
  }
  join_round(unfinished);
  // Goes through the event loop, so the first pump runs after the caller is done rather than in
  // the middle of its work.
  wake();
  return *queue_;
}

void DownloadManager::use_library(QueueStore& store, std::vector<QueueItem> loaded) {
  if (queue_) return;  // downloads began before the library opened: this run's stay in memory
  // Only the address is kept, so the store must outlive the queue that is built on it.
  store_ = &store;
  loaded_ = std::move(loaded);
  // Worked out before ensure_queue, which moves loaded_ away.
  const bool unfinished = std::any_of(loaded_.begin(), loaded_.end(), [](const QueueItem& item) {
    return item.state != QueueState::Finished && item.state != QueueState::Failed;
  });
  // The finished ones are known for skipping; the unfinished are listed now.
  ensure_queue();
  diagnostics::report_lazily(diagnostics::Area::Download, [&] {
    return "download queue from the library: " + std::to_string(queue_->items().size()) + " items, " +
           std::to_string(queue_->unfinished_at_start()) + " unfinished" +
           (queue_->unfinished_at_start() == 0 ? ""
            : setup_.queue.resume_on_start     ? ", going on"
                                               : ", waiting paused");
  });
  if (unfinished) refresh_summary();
}

// Any thread: the queue has news, or was handed work.
void DownloadManager::wake() {
  // Only the first of several wakes posts a call; the rest are covered by the one already on its
  // way, so a burst of news from the transfers does not flood the event loop.
  if (pump_posted_.exchange(true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before pumping, not after: news that arrives while pump runs then posts another
        // call instead of being lost.
        pump_posted_ = false;
        pump();
      },
      Qt::QueuedConnection);
}

void DownloadManager::pump() {
  // A posted call can still arrive after the queue was dropped at quit.
  if (!queue_) return;
  const std::optional<std::chrono::steady_clock::time_point> next = queue_->pump();
  // The queue has no due time, so nothing is timed; the next wake pumps it again.
  if (!next) {
    timer_->stop();
    return;
  }
  // Rounded up so that the timer does not fire before the due time: 1.2 ms becomes 2. A time
  // already past is clamped to 0, and one further off than a day to 86,400,000 ms, which fits the
  // timer's int; pump then simply works out the rest.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - std::chrono::steady_clock::now());
  timer_->start(static_cast<int>(std::clamp<long long>(wait.count(), 0, 24 * 3600 * 1000)));
}

void DownloadManager::start_many(const std::vector<Song>& songs) {
  std::vector<Song> fetched;
  fetched.reserve(songs.size());
  for (const Song& song : songs) {
    Song one = song;
    const QUrl address(to_qstring(song.url));
    // What Qt would fetch: ASCII, percent-encoded. Others fail in the queue
    // with their reason.
    if (is_web_address(song.url) && address.isValid()) one.url = address.toEncoded().toStdString();
    fetched.push_back(std::move(one));
  }
  // An empty batch must not open a folder prompt.
  if (fetched.empty()) return;
  if (!setup_.folders.automatic.empty()) return add(fetched, setup_.folders.automatic);
  ask_folder(std::move(fetched));
}

// The desktop's own dialog when its platform theme or portal offers one.
QFileDialog* DownloadManager::folder_prompt(const std::string& start) {
  auto* prompt = new QFileDialog(window_ ? window_() : nullptr, QStringLiteral("选择保存歌曲的文件夹"));
  prompt->setObjectName(QStringLiteral("download_prompt"));
  prompt->setFileMode(QFileDialog::Directory);
  prompt->setOption(QFileDialog::ShowDirsOnly, true);
  // The dialog deletes itself on closing, which also empties prompt_ and so lets ask_folder open a
  // new one.
  prompt->setAttribute(Qt::WA_DeleteOnClose);
  prompt->setDirectory(
      from_local(start.empty() ? first_download_folder(setup_.folders, setup_.remembered_folder) : start));
  return prompt;
}

void DownloadManager::ask_folder(std::vector<Song> songs) {
  // Batches asked for while the prompt is open pile up here, and the one answer holds for them
  // all; a second request only raises the open prompt.
  waiting_.insert(waiting_.end(), std::make_move_iterator(songs.begin()), std::make_move_iterator(songs.end()));
  if (prompt_) {
    prompt_->raise();
    return;
  }
  QFileDialog* prompt = folder_prompt({});
  connect(prompt, &QFileDialog::fileSelected, this, [this](const QString& chosen) {
    std::vector<Song> chosen_songs;
    // Emptied before the answer is looked at, so that even an empty choice leaves no songs behind
    // to slip into a later batch.
    chosen_songs.swap(waiting_);
    if (chosen.isEmpty()) return;
    const std::string folder = to_local(chosen);
    setup_.remembered_folder = folder;
    if (setup_.on_folder_chosen) setup_.on_folder_chosen(folder);
    add(chosen_songs, folder);
  });
  connect(prompt, &QFileDialog::rejected, this, [this] { waiting_.clear(); });
  prompt_ = prompt;
  prompt->open();
}

void DownloadManager::choose_folder(const std::string& start,
                                    std::function<void(std::optional<std::string>)> on_chosen) {
  QFileDialog* prompt = folder_prompt(start);
  // Both handlers share this flag, so a rejection after a choice does not answer the caller a
  // second time. This prompt is separate from the one for songs and leaves prompt_ and waiting_
  // alone.
  auto answered = std::make_shared<bool>(false);
  connect(prompt, &QFileDialog::fileSelected, this, [on_chosen, answered](const QString& chosen) {
    *answered = true;
    on_chosen(chosen.isEmpty() ? std::nullopt : std::optional<std::string>(to_local(chosen)));
  });
  connect(prompt, &QFileDialog::rejected, this, [on_chosen, answered] {
    if (!*answered) on_chosen(std::nullopt);
  });
  prompt->open();
}

void DownloadManager::apply_settings(const Settings& settings) {
  const bool resume_on_start = setup_.queue.resume_on_start;  // for the start that is over
  setup_.queue = queue_settings(settings);
  setup_.queue.resume_on_start = resume_on_start;
  setup_.notifications = shows_notifications(settings);
  // With no queue yet, the new values wait in setup_ until ensure_queue hands them over.
  if (!queue_) return;
  queue_->set_settings(setup_.queue);
  wake();  // more may run at once now
}

void DownloadManager::add(const std::vector<Song>& songs, const std::string& folder) {
  DownloadQueue& queue = ensure_queue();
  if (!round_busy_ && !round_.empty()) dismiss();  // a finished round makes way for the new one
  const QueueAddReport report = queue.add(songs, folder);
  // Adds up over the batches of one round; dismiss sets it back to 0.
  round_skipped_ += report.already_downloaded;
  join_round(report.added);
  refresh_summary();
}

void DownloadManager::join_round(const std::vector<QueueItemId>& ids) {
  round_.insert(ids.begin(), ids.end());
  // The timer may still be running for a round that ended well; if it fired now, dismiss would
  // forget the songs just joined.
  if (!ids.empty()) dismiss_timer_->stop();
}

void DownloadManager::changed(const QueueItem& item) {
  if (item.state == QueueState::Running) {
    const auto now = std::chrono::steady_clock::now();
    // The first report of a run only sets the baseline, at speed 0. After that the speed is
    // reckoned once at least 500 ms have passed: 300,000 bytes in 600 ms give 500,000 a second. A
    // byte count that has gone back gives 0, not a negative speed.
    auto [speed, fresh] = speeds_.try_emplace(item.id, Speed{now, item.bytes, 0});
    if (!fresh && now - speed->second.at >= kSpeedWindow) {
      const double seconds = std::chrono::duration<double>(now - speed->second.at).count();
      speed->second.bytes_per_second = std::max(0.0, static_cast<double>(item.bytes - speed->second.bytes) / seconds);
      speed->second.at = now;
      speed->second.bytes = item.bytes;
    }
  } else {
    // Drops the baseline, so that time spent paused or waiting is not averaged into the next run's
    // speed.
    speeds_.erase(item.id);
  }
  if (view_) show_item(item);
  // Progress alone leaves the summary as it is.
  const auto [known, fresh] = states_.try_emplace(item.id, item.state);
  if (!fresh && known->second == item.state) return;
  known->second = item.state;
  refresh_summary();
}

void DownloadManager::removed(QueueItemId id) {
  states_.erase(id);
  speeds_.erase(id);
  // The item leaves the round's total too, so a removal can be what ends the round.
  round_.erase(id);
  if (view_) view_->remove_row(id);
  refresh_summary();
}

void DownloadManager::refresh_summary() {
  if (!queue_) return;
  DownloadRound round;
  round.skipped = round_skipped_;
  for (const QueueItemId id : round_) {
    const auto state = states_.find(id);
    // An id without a known state is left out of the total as well. States not named in the switch
    // below add to the total alone.
    if (state == states_.end()) continue;
    ++round.total;
    switch (state->second) {
      case QueueState::Finished: ++round.finished; break;
      case QueueState::Failed: ++round.failed; break;
      case QueueState::Paused: ++round.paused; break;
      default: break;
    }
  }
  // The old value is kept to catch the step from busy to not busy: round_ended is called on that
  // step only, and not while paused items could still go on.
  const bool was_busy = round_busy_;
  round_busy_ = round.busy();
  const DownloadSummary summary = download_summary(round);
  if (DownloadPanel* shown = panel())
    shown->set_summary(QString::fromStdString(summary.text), tone_colour(summary.tone));
  if (was_busy && !round_busy_ && round.paused == 0) round_ended();
  // A round that went well goes by itself after a while; failures stay.
  if (!round_busy_ && round.failed == 0 && round.paused == 0 && !summary.text.empty())
    dismiss_timer_->start(kDoneSummaryMs);
}

// Every item of the round finished or failed: one notification says so.
void DownloadManager::round_ended() {
  std::vector<const QueueItem*> items;
  for (const QueueItemId id : round_)
    if (const QueueItem* item = queue_->item(id)) items.push_back(item);
  // Items removed since are passed over, and a round with none left passes in silence.
  if (items.empty() || !setup_.notifications) return;
  if (items.size() == 1) {
    const QueueItem& item = *items.front();
    const QString name = song_label(item);
    if (item.state == QueueState::Finished)
      notifier_->notify(QStringLiteral("下载完成：%1").arg(name), QStringLiteral("已保存到 ") + from_local(item.path),
                        from_local(item.path));
    else
      notifier_->notify(QStringLiteral("下载失败：%1").arg(name), QString::fromStdString(queue_item_status(item)));
    return;
  }
  DownloadRound round;
  for (const QueueItem* item : items) {
    ++round.total;
    if (item->state == QueueState::Finished) ++round.finished;
    if (item->state == QueueState::Failed) ++round.failed;
  }
  round.skipped = round_skipped_;
  notifier_->notify(round.failed > 0 ? QStringLiteral("下载结束") : QStringLiteral("下载完成"),
                    QString::fromStdString(download_summary(round).text));
}

// Forgets the round, not the downloads: the queue, states_ and the view are untouched. It uses
// panel_ directly because panel() could make a new panel just to hide it.
void DownloadManager::dismiss() {
  dismiss_timer_->stop();
  round_.clear();
  round_skipped_ = 0;
  round_busy_ = false;
  if (panel_) panel_->set_summary(QString(), painted::kSummaryBusy);
}

DownloadPanel* DownloadManager::panel() {
  QWidget* window = window_ ? window_() : nullptr;
  if (window == nullptr) return nullptr;
  // panel_ empties itself when its window is destroyed and takes the panel along, so the next
  // summary makes one for the window there is now.
  if (panel_.isNull() || panel_->parentWidget() != window) {
    panel_ = new DownloadPanel(window);
    connect(panel_->summary_button(), &QPushButton::clicked, this, [this] {
      // Looked up at the click, so set_list_area may come after the panel was made.
      if (show_in_area_)
        show_in_area_();
      else
        open_view(ViewPlace::OwnWindow);
    });
    connect(panel_->close_button(), &QToolButton::clicked, this, [this] { dismiss(); });
  }
  return panel_;
}

// Needs view_ to be there; the callers see to that. The speed cell stays empty until a positive
// speed has been measured.
void DownloadManager::show_item(const QueueItem& item) {
  DownloadsViewRow row;
  row.id = item.id;
  row.song = song_label(item);
  row.progress = QString::fromStdString(queue_item_progress(item));
  if (const auto speed = speeds_.find(item.id); speed != speeds_.end() && speed->second.bytes_per_second > 0)
    row.speed = QString::fromStdString(byte_size_text(speed->second.bytes_per_second) + "/s");
  row.status = QString::fromStdString(queue_item_status(item));
  row.failed = item.state == QueueState::Failed;
  view_->show_row(row);
}

void DownloadManager::set_list_area(std::function<QWidget*()> area, std::function<void()> show_in_area) {
  list_area_ = std::move(area);
  show_in_area_ = std::move(show_in_area);
}

DownloadsView* DownloadManager::open_view(ViewPlace place) {
  QWidget* area = place == ViewPlace::ListArea && list_area_ ? list_area_() : nullptr;
  QWidget* parent = area != nullptr ? area : (window_ ? window_() : nullptr);
  // A view under another parent is deleted rather than moved; view_ is then null and the block
  // below builds a new one.
  if (view_ && view_->parentWidget() != parent) delete view_.data();
  if (view_.isNull()) {
    DownloadsView::Actions actions;
    const auto later = [this](auto act) {
      return [this, act](const DownloadsView::Ids& ids) {
        // The view can outlast the queue, which is dropped at quit, so the check is made at each
        // action and not when the view is built.
        if (!queue_) return;
        act(*queue_, ids);
        wake();
      };
    };
    actions.pause = later([](DownloadQueue& queue, const DownloadsView::Ids& ids) { queue.pause(ids); });
    actions.resume = [this](const DownloadsView::Ids& ids) {
      if (!queue_) return;
      queue_->resume(ids);
      // The items may belong to a round already dismissed; joining again makes the summary count
      // them.
      join_round(ids);
      refresh_summary();
    };
    actions.retry = [this](const DownloadsView::Ids& ids) {
      if (!queue_) return;
      queue_->retry(ids);
      join_round(ids);
      refresh_summary();
    };
    actions.cancel = later([](DownloadQueue& queue, const DownloadsView::Ids& ids) { queue.cancel(ids); });
    actions.open_folder = [this](const DownloadsView::Ids& ids) { open_folders(ids); };
    view_ = new DownloadsView(parent, std::move(actions), area == nullptr);
    if (area != nullptr) {
      // The area keeps its layout when a view is deleted, so a later view goes into the same one.
      if (area->layout() == nullptr) {
        auto* fill = new QVBoxLayout(area);
        fill->setContentsMargins(0, 0, 0, 0);
      }
      area->layout()->addWidget(view_);
      area->setFocusProxy(view_->table());
    }
    // A new view starts empty and is filled from the queue; from then on changed and removed keep
    // its rows up to date.
    if (queue_)
      for (const QueueItem& item : queue_->items()) show_item(item);
  }
  view_->show();
  if (area == nullptr) {
    view_->raise();
    view_->activateWindow();
  }
  return view_;
}

// The folders of the selected items, each once: a finished file is shown
// selected in its folder.
void DownloadManager::open_folders(const std::vector<QueueItemId>& ids) {
  if (!queue_) return;
  std::set<std::string> opened;
  for (const QueueItemId id : ids) {
    const QueueItem* item = queue_->item(id);
    if (item == nullptr) continue;
    // "/music/a.mp3" gives "/music". For "/a.mp3" the slash is at 0, and the minimum of 1 keeps
    // "/" instead of an empty folder.
    const std::string folder =
        item->path.empty() ? item->folder : item->path.substr(0, std::max<std::size_t>(item->path.rfind('/'), 1));
    if (!opened.insert(folder).second) continue;
    // The folder is already counted here, so the sixth different one ends the loop unopened;
    // repeats were skipped above and do not count.
    if (static_cast<int>(opened.size()) > kMostFoldersOpened) break;
    if (item->state == QueueState::Finished)
      open_folder_of(from_local(item->path));
    else
      QDesktopServices::openUrl(QUrl::fromLocalFile(from_local(folder)));
  }
}

}  // namespace lirova::ui::qt
