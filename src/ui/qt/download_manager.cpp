#include "ui/qt/download_manager.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include "diagnostics/diagnostics.h"
#include "http/url.h"
#include "ui/qt/desktop_notifier.h"
#include "ui/qt/download_panel.h"
#include "ui/qt/download_row.h"
#include "ui/qt/qt_text.h"

namespace lirova::ui::qt {

namespace {

constexpr int kDoneNoticeMs = 30000;
constexpr int kCancelledNoticeMs = 3000;

const QColor kBusy(64, 64, 64);

QString from_local(const std::string& path) { return QFile::decodeName(path.c_str()); }
std::string to_local(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

DownloadLimits download_limits(const Settings& settings) {
  DownloadLimits limits;
  limits.proxy = gbk_to_utf8(settings.proxy);
  limits.max_body_bytes = static_cast<long long>(settings.max_download_mb) << 20;
  return limits;
}

DownloadManager::DownloadManager(std::function<QWidget*()> window, DownloadManagerSetup setup)
    : window_(std::move(window)),
      on_folder_chosen_(std::move(setup.on_folder_chosen)),
      notifier_(new DesktopNotifier(this)) {
  setObjectName(QStringLiteral("download_manager"));
  // The unit's events come on the transfers' threads: each is handed over
  // to this object's thread.
  SongDownloadEvents events;
  events.on_place = [this](DownloadId id, const DownloadPlace& where) {
    QMetaObject::invokeMethod(
        this, [this, id, where] { place(id, where); }, Qt::QueuedConnection);
  };
  events.on_progress = [this](DownloadId id, const DownloadProgress& progress) {
    QMetaObject::invokeMethod(
        this, [this, id, progress] { show_progress(id, progress); }, Qt::QueuedConnection);
  };
  events.on_finished = [this](DownloadId id, const SongDownloadResult& result) {
    QMetaObject::invokeMethod(
        this, [this, id, result] { finish(id, result); }, Qt::QueuedConnection);
  };
  events.on_folder_chosen = [this](const std::string& folder) {
    if (on_folder_chosen_) on_folder_chosen_(folder);
  };
  songs_ = std::make_unique<SongDownloads>(std::move(setup.limits), std::move(setup.folders),
                                           std::move(setup.remembered_folder), std::move(events));
  // The window may outlive the event loop; transfers must not.
  connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { songs_->cancel_all(); });
}

DownloadManager::~DownloadManager() {
  // Results that arrive while the transfers end are posted to this object and
  // dropped with it.
  songs_->cancel_all();
}

// Made with the first download, in the window of that moment.
DownloadPanel* DownloadManager::panel() {
  QWidget* window = window_ ? window_() : nullptr;
  if (window == nullptr) return nullptr;
  if (panel_.isNull() || panel_->parentWidget() != window) panel_ = new DownloadPanel(window);
  return panel_;
}

// A download that never became a transfer; the engine reports the others.
void DownloadManager::end_unstarted(DownloadRow* row, const QString& url, const char* why) {
  diagnostics::report_lazily(diagnostics::Area::Download,
                             [&] { return "GET " + url_for_logs(url.toStdString()) + " not started: " + why; });
  row->end(QStringLiteral("无法下载：不支持的地址"), Qt::red);
  connect(row->close_button(), &QToolButton::clicked, this, [this, row] {
    if (panel_) panel_->remove_row(row);
  });
}

void DownloadManager::start(const Song& song, const Text& name) {
  const QString shown_name = to_qstring(name);
  const QString url = to_qstring(song.url);
  DownloadPanel* notice = panel();
  if (notice == nullptr) return;  // no window to show it in
  DownloadRow* row = notice->add_row(shown_name.isEmpty() ? url : shown_name);
  const QUrl address(url);
  if (!is_web_address(url.toStdString()) || !address.isValid())
    return end_unstarted(row, url, "not a valid http or https address");

  Song fetched = song;
  fetched.url = address.toEncoded().toStdString();  // what Qt would fetch: ASCII, percent-encoded
  const DownloadId id = songs_->start(fetched, name);
  if (id == 0) return end_unstarted(row, url, "the download engine could not start a transfer");
  entries_[id] = Entry{shown_name.isEmpty() ? url : shown_name, row, nullptr};
  connect(row->close_button(), &QToolButton::clicked, this, [this, id, row] {
    if (entries_.count(id) != 0)
      songs_->cancel(id);
    else if (panel_)
      panel_->remove_row(row);
  });
}

void DownloadManager::place(DownloadId id, const DownloadPlace& where) {
  const auto it = entries_.find(id);
  if (it == entries_.end()) {
    if (where.ask) songs_->choose(id, std::string());
    return;
  }
  if (where.ask) return ask(id, where);
  if (where.path.empty() || !it->second.row) return;  // no free name: the unit cancels
  it->second.row->set_title(from_local(where.file_name));
  it->second.row->set_status(QStringLiteral("正在下载…"), kBusy);
}

void DownloadManager::ask(DownloadId id, const DownloadPlace& where) {
  Entry& entry = entries_.at(id);
  // The desktop's own dialog when its platform theme or portal offers one.
  auto* prompt = new QFileDialog(window_ ? window_() : nullptr, QStringLiteral("保存歌曲"));
  prompt->setObjectName(QStringLiteral("download_prompt"));
  prompt->setAcceptMode(QFileDialog::AcceptSave);
  prompt->setFileMode(QFileDialog::AnyFile);
  prompt->setAttribute(Qt::WA_DeleteOnClose);
  prompt->setDirectory(from_local(where.folder));
  prompt->selectFile(from_local(where.file_name));
  connect(prompt, &QFileDialog::fileSelected, this, [this, id](const QString& chosen) {
    const auto it = entries_.find(id);
    if (it != entries_.end() && !chosen.isEmpty()) {
      it->second.prompt = nullptr;  // answered; it closes by itself
      if (it->second.row) {
        it->second.row->set_title(QFileInfo(chosen).fileName());
        it->second.row->set_status(QStringLiteral("正在下载…"), kBusy);
      }
    }
    songs_->choose(id, chosen.isEmpty() ? std::string() : to_local(QFileInfo(chosen).absoluteFilePath()));
  });
  connect(prompt, &QFileDialog::rejected, this, [this, id] { songs_->choose(id, std::string()); });
  entry.prompt = prompt;
  if (entry.row) entry.row->set_status(QStringLiteral("请选择保存位置…"), kBusy);
  prompt->open();
}

void DownloadManager::show_progress(DownloadId id, const DownloadProgress& progress) {
  const auto it = entries_.find(id);
  if (it != entries_.end() && it->second.row) it->second.row->set_progress(progress, !it->second.prompt.isNull());
}

void DownloadManager::finish(DownloadId id, const SongDownloadResult& result) {
  const auto it = entries_.find(id);
  if (it == entries_.end()) return;
  const Entry entry = it->second;
  entries_.erase(it);
  if (entry.prompt) entry.prompt->reject();

  const QString notice = QString::fromStdString(download_notice(result, songs_->limits().max_body_bytes));
  const QString saved = from_local(result.transfer.path);
  switch (result.transfer.outcome) {
    case DownloadOutcome::Done: notifier_->notify(QStringLiteral("下载完成：%1").arg(entry.name), notice, saved); break;
    case DownloadOutcome::Cancelled: break;
    case DownloadOutcome::Failed: notifier_->notify(QStringLiteral("下载失败：%1").arg(entry.name), notice); break;
  }

  DownloadRow* row = entry.row;
  if (row == nullptr) return;
  int dismiss_after_ms = 0;  // failures stay until closed
  switch (result.transfer.outcome) {
    case DownloadOutcome::Done:
      row->end(notice, QColor(0, 128, 0));
      row->open_folder_button()->show();
      connect(row->open_folder_button(), &QPushButton::clicked, this, [saved] { open_folder_of(saved); });
      dismiss_after_ms = kDoneNoticeMs;
      break;
    case DownloadOutcome::Cancelled:
      row->end(notice, QColor(96, 96, 96));
      dismiss_after_ms = kCancelledNoticeMs;
      break;
    case DownloadOutcome::Failed: row->end(notice, Qt::red); break;
  }
  if (dismiss_after_ms > 0) {
    QPointer<DownloadRow> guarded(row);
    QTimer::singleShot(dismiss_after_ms, this, [this, guarded] {
      if (guarded && panel_) panel_->remove_row(guarded);
    });
  }
}

}  // namespace lirova::ui::qt
