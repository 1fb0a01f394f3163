#include "ui/qt/download_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <functional>

#include "diagnostics/diagnostics.h"
#include "download/download_name.h"
#include "download/lyrics_file.h"
#include "download/song_tags.h"
#include "http/url.h"
#include "ui/qt/desktop_notifier.h"
#include "ui/qt/plain_text.h"

namespace lirova::ui::qt {

namespace {

// A download that never became a transfer; the engine reports the others.
void report_not_started(const QString& url, const char* why) {
  diagnostics::report_lazily(diagnostics::Area::Download,
                             [&] { return "GET " + url_for_logs(url.toStdString()) + " not started: " + why; });
}

// The notice fills the window's bottom strip, left of the join-group button:
// below the player strip, clear of the result list and the load-more button.
// It covers the site line while it shows.
constexpr int kPanelLeft = 0;
constexpr int kPanelTop = 397;
constexpr int kPanelWidth = 700;
constexpr int kPanelHeight = 30;
constexpr int kTitleWidth = 170;
constexpr int kDoneNoticeMs = 30000;
constexpr int kCancelledNoticeMs = 3000;

QString size_text(double bytes) {
  if (bytes >= 1024.0 * 1024.0) return QStringLiteral("%1 MB").arg(bytes / (1024.0 * 1024.0), 0, 'f', 1);
  if (bytes >= 1024.0) return QStringLiteral("%1 KB").arg(bytes / 1024.0, 0, 'f', 0);
  return QStringLiteral("%1 B").arg(bytes, 0, 'f', 0);
}

// Nothing of a failed download is kept, and the notice says so; only a body
// that arrived whole but could not take its name stays, as its part file.
QString failure_text(const DownloadResult& result, long long max_body_bytes) {
  const QString detail = QString::fromStdString(result.detail);
  if (result.error == DownloadError::Rename)
    return QStringLiteral("下载失败：无法保存为 %1（%2），已下载的内容留在 %3")
        .arg(QFile::decodeName(result.path.c_str()), detail, QFile::decodeName(result.kept_path.c_str()));
  QString reason;
  switch (result.error) {
    case DownloadError::HttpStatus: reason = QStringLiteral("服务器返回 %1").arg(result.status); break;
    case DownloadError::File: reason = QStringLiteral("无法写入文件（%1）").arg(detail); break;
    case DownloadError::MissingModule: reason = detail; break;
    case DownloadError::TooLarge: reason = QStringLiteral("文件超过 %1 MB 的大小上限").arg(max_body_bytes >> 20); break;
    case DownloadError::LowDiskSpace: reason = QStringLiteral("磁盘剩余空间不足"); break;
    case DownloadError::Rename:
    case DownloadError::Network:
    case DownloadError::None: reason = QStringLiteral("网络错误（%1）").arg(detail); break;
  }
  return QStringLiteral("下载失败：%1，文件未保存").arg(reason);
}

// Music, else Downloads, else home: the first that exists.
QString default_directory() {
  for (const auto location : {QStandardPaths::MusicLocation, QStandardPaths::DownloadLocation}) {
    const QString path = QStandardPaths::writableLocation(location);
    if (!path.isEmpty() && QFileInfo(path).isDir()) return path;
  }
  return QDir::homePath();
}

std::string local_path(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString lyrics_note(const LyricsFileResult& lyrics) {
  const QString name = QFileInfo(QFile::decodeName(lyrics.path.c_str())).fileName();
  switch (lyrics.outcome) {
    case LyricsFileOutcome::Saved: return QStringLiteral("，歌词存为 %1").arg(name);
    case LyricsFileOutcome::Exists: return QStringLiteral("，已有 %1，歌词未另存").arg(name);
    case LyricsFileOutcome::Failed: break;
  }
  return QStringLiteral("，歌词未能保存（%1）").arg(QString::fromStdString(lyrics.detail));
}

// A label that shows as much of its text as fits, the middle elided, and
// keeps the whole text as its tooltip. The text is a song's title and singer
// or a server's words: plain text, also in the tooltip.
class ElidedLabel : public QLabel {
 public:
  explicit ElidedLabel(QWidget* parent) : QLabel(parent) { setMinimumWidth(1); }

  void set_full_text(const QString& text) {
    full_text_ = text;
    set_plain_tool_tip(*this, text);
    set_plain_text(*this, text);
    update();
  }
  QSize minimumSizeHint() const override { return {1, QLabel::minimumSizeHint().height()}; }
  QSize sizeHint() const override { return {1, QLabel::sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(full_text_, Qt::ElideMiddle, contentsRect().width()));
  }

 private:
  QString full_text_;
};

}  // namespace

// One download in the notice: its name, a status line, the folder button,
// the close button, and a thin progress bar along the bottom.
class DownloadRow : public QFrame {
 public:
  DownloadRow(const QString& title, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("download_row"));
    title_ = new ElidedLabel(this);
    title_->setObjectName(QStringLiteral("download_title"));
    title_->setFixedWidth(kTitleWidth);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    status_ = new ElidedLabel(this);
    status_->setObjectName(QStringLiteral("download_status"));
    open_folder_ = new QPushButton(QStringLiteral("打开文件夹"), this);
    open_folder_->setObjectName(QStringLiteral("download_open_folder"));
    open_folder_->setFixedHeight(22);
    open_folder_->hide();
    bar_ = new QProgressBar(this);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(3);
    bar_->setRange(0, 0);  // busy until the size is known
    close_ = new QToolButton(this);
    close_->setAutoRaise(true);
    close_->setText(QStringLiteral("×"));
    set_plain_tool_tip(*close_, QStringLiteral("取消下载"));

    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(title_);
    line->addWidget(status_, 1);
    line->addWidget(open_folder_);
    line->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 1, 2, 1);
    layout->setSpacing(0);
    layout->addLayout(line, 1);
    layout->addWidget(bar_);
    set_title(title);
    set_status(QStringLiteral("正在连接…"), QColor(64, 64, 64));
  }

  QToolButton* close_button() const { return close_; }
  QPushButton* open_folder_button() const { return open_folder_; }

  void set_title(const QString& title) { title_->set_full_text(title); }

  void set_status(const QString& text, const QColor& colour) {
    QPalette look = status_->palette();
    look.setColor(QPalette::WindowText, colour);
    status_->setPalette(look);
    status_->set_full_text(text);
  }

  // waiting: the save prompt is still open, the body is being held meanwhile.
  void set_progress(const DownloadProgress& progress, bool waiting) {
    QString text = waiting ? QStringLiteral("请选择保存位置…  ") : QString();
    if (progress.total_bytes > 0) {
      const int percent = static_cast<int>(100 * progress.received_bytes / progress.total_bytes);
      bar_->setRange(0, 100);
      bar_->setValue(percent);
      text += QStringLiteral("%1%  %2 / %3")
                  .arg(percent)
                  .arg(size_text(progress.received_bytes), size_text(progress.total_bytes));
    } else {
      text += size_text(progress.received_bytes);
    }
    set_status(text + QStringLiteral("  %1/s").arg(size_text(progress.bytes_per_second)), QColor(64, 64, 64));
  }

  void end(const QString& text, const QColor& colour) {
    set_status(text, colour);
    bar_->hide();
    set_plain_tool_tip(*close_, QStringLiteral("关闭"));
  }

 private:
  ElidedLabel* title_;
  ElidedLabel* status_;
  QPushButton* open_folder_;
  QProgressBar* bar_;
  QToolButton* close_;
};

// The notice strip: the newest download in front; with more than one, a
// pager steps through them.
class DownloadPanel : public QFrame {
 public:
  explicit DownloadPanel(QWidget* window) : QFrame(window) {
    setObjectName(QStringLiteral("download_panel"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    QPalette look = palette();
    look.setColor(QPalette::Window, QColor(250, 250, 246));
    setPalette(look);
    rows_ = new QStackedWidget(this);
    previous_ = pager_button(QStringLiteral("‹"), QStringLiteral("上一个下载"));
    next_ = pager_button(QStringLiteral("›"), QStringLiteral("下一个下载"));
    position_ = new QLabel(this);
    position_->setObjectName(QStringLiteral("download_position"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(rows_, 1);
    layout->addWidget(previous_);
    layout->addWidget(position_);
    layout->addWidget(next_);
    connect(previous_, &QToolButton::clicked, this, [this] { step(-1); });
    connect(next_, &QToolButton::clicked, this, [this] { step(+1); });
    setGeometry(kPanelLeft, kPanelTop, kPanelWidth, kPanelHeight);
    hide();
  }

  DownloadRow* add_row(const QString& title) {
    auto* row = new DownloadRow(title, rows_);
    rows_->addWidget(row);
    rows_->setCurrentWidget(row);
    relayout();
    return row;
  }

  void remove_row(DownloadRow* row) {
    rows_->removeWidget(row);
    row->deleteLater();
    relayout();
  }

 private:
  QToolButton* pager_button(const QString& text, const QString& tip) {
    auto* button = new QToolButton(this);
    button->setAutoRaise(true);
    button->setText(text);
    set_plain_tool_tip(*button, tip);
    return button;
  }

  void step(int by) {
    const int count = rows_->count();
    if (count > 0) rows_->setCurrentIndex((rows_->currentIndex() + by + count) % count);
    relayout();
  }

  void relayout() {
    const int count = rows_->count();
    if (count == 0) {
      hide();
      return;
    }
    const bool several = count > 1;
    previous_->setVisible(several);
    next_->setVisible(several);
    position_->setVisible(several);
    set_plain_text(*position_, QStringLiteral("%1/%2").arg(rows_->currentIndex() + 1).arg(count));
    show();
    raise();
  }

  QStackedWidget* rows_;
  QToolButton* previous_;
  QToolButton* next_;
  QLabel* position_;
};

DownloadManager::DownloadManager(QWidget* window, const DownloadLimits& limits)
    : QObject(window),
      window_(window),
      panel_(new DownloadPanel(window)),
      notifier_(new DesktopNotifier(this)),
      max_body_bytes_(limits.max_body_bytes),
      min_free_bytes_(limits.min_free_bytes),
      downloader_(std::make_unique<Downloader>(limits)) {
  setObjectName(QStringLiteral("download_manager"));
  // The window may outlive the event loop; transfers must not.
  connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { downloader_->cancel_all(); });
}

DownloadManager::~DownloadManager() {
  // Results that arrive while the transfers end are posted to this object and
  // dropped with it.
  downloader_->cancel_all();
}

void DownloadManager::set_folder_memory(DownloadFolderMemory memory) { folder_memory_ = std::move(memory); }

void DownloadManager::start(const QString& url, const QString& suggested_name, const SongFileDetails& song) {
  DownloadRow* row = panel_->add_row(suggested_name.isEmpty() ? url : suggested_name);
  const QUrl address(url);
  if (!is_web_address(url.toStdString()) || !address.isValid()) {
    report_not_started(url, "not a valid http or https address");
    row->end(QStringLiteral("无法下载：不支持的地址"), Qt::red);
    connect(row->close_button(), &QToolButton::clicked, this, [this, row] { panel_->remove_row(row); });
    return;
  }

  // The callbacks run on the transfer's thread: hand everything over to this
  // object's thread.
  DownloadCallbacks callbacks;
  callbacks.on_response = [this](DownloadId id, const DownloadResponse& response) {
    QMetaObject::invokeMethod(
        this, [this, id, response] { ask_destination(id, response); }, Qt::QueuedConnection);
  };
  callbacks.on_progress = [this](DownloadId id, const DownloadProgress& progress) {
    QMetaObject::invokeMethod(
        this, [this, id, progress] { show_progress(id, progress); }, Qt::QueuedConnection);
  };
  const SongTags tags{song.title.toStdString(), song.singer.toStdString(), song.lyrics.toStdString()};
  if (!tags.title.empty() || !tags.singer.empty() || !tags.lyrics.empty()) {
    // Tagged while still the part file, so the file appears complete. A
    // failure leaves it whole and untagged.
    callbacks.on_complete = [tags, keep_free = min_free_bytes_](DownloadId, int part_fd, const std::string& part_path) {
      const SongTagsResult tagged = write_song_tags(part_fd, part_path, tags, keep_free);
      if (!tagged.written) qInfo("download: no tags written to %s: %s", part_path.c_str(), tagged.reason.c_str());
    };
  }
  callbacks.on_finished = [this](DownloadId id, const DownloadResult& result) {
    QMetaObject::invokeMethod(
        this, [this, id, result] { finish(id, result); }, Qt::QueuedConnection);
  };
  const DownloadId id = downloader_->start(address.toEncoded().toStdString(), std::move(callbacks));
  if (id == 0) {
    report_not_started(url, "the download engine could not start a transfer");
    row->end(QStringLiteral("无法下载：不支持的地址"), Qt::red);
    connect(row->close_button(), &QToolButton::clicked, this, [this, row] { panel_->remove_row(row); });
    return;
  }
  entries_[id] = Entry{url, suggested_name, song, row, nullptr, QString()};
  connect(row->close_button(), &QToolButton::clicked, this, [this, id, row] {
    if (entries_.count(id) != 0)
      downloader_->cancel(id);
    else
      panel_->remove_row(row);
  });
}

// A name is free when neither it nor its part file exists nor is about to;
// with lyrics, the same goes for the .lrc file that will lie beside it.
QString DownloadManager::free_path(const QString& directory, const std::string& file_name, bool with_lyrics) const {
  const QDir dir(directory);
  const auto taken = [&](const QString& path) {
    return QFileInfo::exists(path) || QFileInfo::exists(path + QStringLiteral(".part")) ||
           reserved_paths_.contains(path);
  };
  const std::string name = unique_file_name(file_name, [&](const std::string& candidate) {
    const QString path = dir.filePath(QString::fromStdString(candidate));
    if (taken(path)) return true;
    return with_lyrics && taken(QFile::decodeName(lyrics_path_for(local_path(path)).c_str()));
  });
  return name.empty() ? QString() : dir.filePath(QString::fromStdString(name));
}

QString DownloadManager::first_directory() const {
  const QString automatic = qEnvironmentVariable("LIROVA_DOWNLOAD_DIR");
  if (!automatic.isEmpty()) return automatic;
  if (folder_memory_.recall) {
    const QString remembered = folder_memory_.recall();
    if (!remembered.isEmpty() && QFileInfo(remembered).isDir()) return remembered;
  }
  return default_directory();
}

void DownloadManager::ask_destination(DownloadId id, const DownloadResponse& response) {
  const auto it = entries_.find(id);
  if (it == entries_.end()) {
    downloader_->set_destination(id, std::string());
    return;
  }
  Entry& entry = it->second;
  const std::string from = response.final_url.empty() ? entry.url.toStdString() : response.final_url;
  const std::string file_name =
      safe_file_name(entry.suggested_name.toUtf8().toStdString(), download_extension(response.content_type, from));

  const bool automatic = !qEnvironmentVariableIsEmpty("LIROVA_DOWNLOAD_DIR");
  const QString directory = first_directory();
  QDir().mkpath(directory);
  const QString path = free_path(directory, file_name, !entry.song.lyrics.isEmpty());
  if (automatic) {
    use_destination(id, path);  // an empty path (no free name) cancels
    return;
  }

  // The desktop's own dialog when its platform theme or portal offers one.
  auto* prompt = new QFileDialog(window_, QStringLiteral("保存歌曲"));
  prompt->setObjectName(QStringLiteral("download_prompt"));
  prompt->setAcceptMode(QFileDialog::AcceptSave);
  prompt->setFileMode(QFileDialog::AnyFile);
  prompt->setAttribute(Qt::WA_DeleteOnClose);
  prompt->setDirectory(directory);
  prompt->selectFile(path.isEmpty() ? QString::fromStdString(file_name) : QFileInfo(path).fileName());
  connect(prompt, &QFileDialog::fileSelected, this, [this, id](const QString& chosen) {
    if (!chosen.isEmpty() && folder_memory_.remember) folder_memory_.remember(QFileInfo(chosen).absolutePath());
    use_destination(id, chosen);
  });
  connect(prompt, &QFileDialog::rejected, this, [this, id] { downloader_->set_destination(id, std::string()); });
  entry.prompt = prompt;
  if (entry.row) entry.row->set_status(QStringLiteral("请选择保存位置…"), QColor(64, 64, 64));
  prompt->open();
}

void DownloadManager::use_destination(DownloadId id, const QString& path) {
  const auto it = entries_.find(id);
  if (it == entries_.end() || path.isEmpty()) {
    downloader_->set_destination(id, std::string());
    return;
  }
  Entry& entry = it->second;
  entry.prompt = nullptr;  // answered; it closes by itself
  entry.reserved_path = path;
  reserved_paths_.insert(path);
  if (entry.row) {
    entry.row->set_title(QFileInfo(path).fileName());
    entry.row->set_status(QStringLiteral("正在下载…"), QColor(64, 64, 64));
  }
  downloader_->set_destination(id, local_path(path));
}

void DownloadManager::show_progress(DownloadId id, const DownloadProgress& progress) {
  const auto it = entries_.find(id);
  if (it != entries_.end() && it->second.row) it->second.row->set_progress(progress, !it->second.prompt.isNull());
}

void DownloadManager::finish(DownloadId id, const DownloadResult& result) {
  const auto it = entries_.find(id);
  if (it == entries_.end()) return;
  const Entry entry = it->second;
  entries_.erase(it);
  reserved_paths_.remove(entry.reserved_path);
  if (entry.prompt) entry.prompt->reject();

  const QString song_name = entry.suggested_name.isEmpty() ? entry.url : entry.suggested_name;
  const QString saved = QFile::decodeName(result.path.c_str());
  QString notice;
  switch (result.outcome) {
    case DownloadOutcome::Done: {
      notice = QStringLiteral("已保存到 %1").arg(saved);
      if (!entry.song.lyrics.isEmpty())
        notice += lyrics_note(save_lyrics_file(result.path, entry.song.lyrics.toStdString()));
      notifier_->notify(QStringLiteral("下载完成：%1").arg(song_name), notice, saved);
      break;
    }
    case DownloadOutcome::Cancelled: notice = QStringLiteral("已取消下载"); break;
    case DownloadOutcome::Failed:
      notice = failure_text(result, max_body_bytes_);
      notifier_->notify(QStringLiteral("下载失败：%1").arg(song_name), notice);
      break;
  }

  DownloadRow* row = entry.row;
  if (row == nullptr) return;
  int dismiss_after_ms = 0;  // failures stay until closed
  switch (result.outcome) {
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
      if (guarded) panel_->remove_row(guarded);
    });
  }
}

}  // namespace lirova::ui::qt
