#include "ui/qt/download_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <functional>

#include "download/download_name.h"
#include "http/url.h"

namespace lirova::ui::qt {

namespace {

// The panel sits at the bottom right of the result list, just above the
// player strip, and grows upwards.
constexpr int kPanelRight = 768;
constexpr int kPanelBottom = 362;
constexpr int kPanelWidth = 400;
constexpr int kDoneNoticeMs = 15000;
constexpr int kCancelledNoticeMs = 3000;

QString size_text(double bytes) {
  if (bytes >= 1024.0 * 1024.0) return QStringLiteral("%1 MB").arg(bytes / (1024.0 * 1024.0), 0, 'f', 1);
  if (bytes >= 1024.0) return QStringLiteral("%1 KB").arg(bytes / 1024.0, 0, 'f', 0);
  return QStringLiteral("%1 B").arg(bytes, 0, 'f', 0);
}

// Nothing of a failed download is kept, and the notice says so.
QString failure_text(const DownloadResult& result) {
  const QString detail = QString::fromStdString(result.detail);
  QString reason;
  switch (result.error) {
    case DownloadError::HttpStatus:
      reason = QStringLiteral("服务器返回 %1").arg(result.status);
      break;
    case DownloadError::File:
      reason = QStringLiteral("无法写入文件（%1）").arg(detail);
      break;
    case DownloadError::Network:
    case DownloadError::None:
      reason = QStringLiteral("网络错误（%1）").arg(detail);
      break;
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

}  // namespace

// One download in the panel: its name, a status line and a progress bar.
class DownloadRow : public QFrame {
 public:
  DownloadRow(const QString& title, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("download_row"));
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("download_title"));
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("download_status"));
    bar_ = new QProgressBar(this);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(4);
    bar_->setRange(0, 0);  // busy until the size is known
    close_ = new QToolButton(this);
    close_->setAutoRaise(true);
    close_->setText(QStringLiteral("×"));
    close_->setToolTip(QStringLiteral("取消下载"));

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(title_, 1);
    top->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 4, 6);
    layout->setSpacing(2);
    layout->addLayout(top);
    layout->addWidget(status_);
    layout->addWidget(bar_);
    set_title(title);
    set_status(QStringLiteral("正在连接…"), QColor(64, 64, 64));
  }

  QToolButton* close_button() const { return close_; }

  void set_title(const QString& title) { set_elided(title_, title); }

  void set_status(const QString& text, const QColor& colour) {
    QPalette look = status_->palette();
    look.setColor(QPalette::WindowText, colour);
    status_->setPalette(look);
    set_elided(status_, text);
  }

  // waiting: the save prompt is still open, the body is being held meanwhile.
  void set_progress(const DownloadProgress& progress, bool waiting) {
    QString text = waiting ? QStringLiteral("请选择保存位置…  ") : QString();
    if (progress.total_bytes > 0) {
      const int percent = static_cast<int>(100 * progress.received_bytes / progress.total_bytes);
      bar_->setRange(0, 100);
      bar_->setValue(percent);
      text += QStringLiteral("%1%  %2 / %3").arg(percent).arg(size_text(progress.received_bytes),
                                                                size_text(progress.total_bytes));
    } else {
      text += size_text(progress.received_bytes);
    }
    set_status(text + QStringLiteral("  %1/s").arg(size_text(progress.bytes_per_second)), QColor(64, 64, 64));
  }

  void end(const QString& text, const QColor& colour) {
    set_status(text, colour);
    bar_->hide();
    close_->setToolTip(QStringLiteral("关闭"));
  }

 private:
  // Shows as much as fits and keeps the whole text as the tooltip.
  static void set_elided(QLabel* label, const QString& text) {
    label->setToolTip(text);
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideMiddle, kPanelWidth - 48));
  }

  QLabel* title_;
  QLabel* status_;
  QProgressBar* bar_;
  QToolButton* close_;
};

class DownloadPanel : public QFrame {
 public:
  explicit DownloadPanel(QWidget* window) : QFrame(window) {
    setObjectName(QStringLiteral("download_panel"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    QPalette look = palette();
    look.setColor(QPalette::Window, QColor(250, 250, 246));
    setPalette(look);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(1, 1, 1, 1);
    layout_->setSpacing(0);
    hide();
  }

  DownloadRow* add_row(const QString& title) {
    auto* row = new DownloadRow(title, this);
    layout_->addWidget(row);
    relayout();
    return row;
  }

  void remove_row(DownloadRow* row) {
    layout_->removeWidget(row);
    row->deleteLater();
    relayout();
  }

 private:
  void relayout() {
    if (layout_->count() == 0) {
      hide();
      return;
    }
    layout_->activate();
    const int height = layout_->sizeHint().height();
    setGeometry(kPanelRight - kPanelWidth, kPanelBottom - height, kPanelWidth, height);
    show();
    raise();
  }

  QVBoxLayout* layout_;
};

DownloadManager::DownloadManager(QWidget* window)
    : QObject(window), window_(window), panel_(new DownloadPanel(window)), downloader_(std::make_unique<Downloader>()) {
  setObjectName(QStringLiteral("download_manager"));
  // The window may outlive the event loop; transfers must not.
  connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { downloader_->cancel_all(); });
}

DownloadManager::~DownloadManager() {
  // Results that arrive while the transfers end are posted to this object and
  // dropped with it.
  downloader_->cancel_all();
}

void DownloadManager::start(const QString& url, const QString& suggested_name) {
  DownloadRow* row = panel_->add_row(suggested_name.isEmpty() ? url : suggested_name);
  const QUrl address(url);
  if (!is_web_address(url.toStdString()) || !address.isValid()) {
    row->end(QStringLiteral("无法下载：不支持的地址"), Qt::red);
    connect(row->close_button(), &QToolButton::clicked, this, [this, row] { panel_->remove_row(row); });
    return;
  }

  // The callbacks run on the transfer's thread: hand everything over to this
  // object's thread.
  DownloadCallbacks callbacks;
  callbacks.on_response = [this](DownloadId id, const DownloadResponse& response) {
    QMetaObject::invokeMethod(this, [this, id, response] { ask_destination(id, response); }, Qt::QueuedConnection);
  };
  callbacks.on_progress = [this](DownloadId id, const DownloadProgress& progress) {
    QMetaObject::invokeMethod(this, [this, id, progress] { show_progress(id, progress); }, Qt::QueuedConnection);
  };
  callbacks.on_finished = [this](DownloadId id, const DownloadResult& result) {
    QMetaObject::invokeMethod(this, [this, id, result] { finish(id, result); }, Qt::QueuedConnection);
  };
  const DownloadId id = downloader_->start(address.toEncoded().toStdString(), std::move(callbacks));
  if (id == 0) {
    row->end(QStringLiteral("无法下载：不支持的地址"), Qt::red);
    connect(row->close_button(), &QToolButton::clicked, this, [this, row] { panel_->remove_row(row); });
    return;
  }
  entries_[id] = Entry{url, suggested_name, row, nullptr, QString()};
  connect(row->close_button(), &QToolButton::clicked, this, [this, id, row] {
    if (entries_.count(id) != 0)
      downloader_->cancel(id);
    else
      panel_->remove_row(row);
  });
}

QString DownloadManager::free_path(const QString& directory, const std::string& file_name) const {
  const QDir dir(directory);
  const std::string name = unique_file_name(file_name, [&](const std::string& candidate) {
    const QString path = dir.filePath(QString::fromStdString(candidate));
    return QFileInfo::exists(path) || QFileInfo::exists(path + QStringLiteral(".part")) ||
           reserved_paths_.contains(path);
  });
  return name.empty() ? QString() : dir.filePath(QString::fromStdString(name));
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

  const QString automatic = qEnvironmentVariable("LIROVA_DOWNLOAD_DIR");
  const QString directory = automatic.isEmpty() ? default_directory() : automatic;
  QDir().mkpath(directory);
  const QString path = free_path(directory, file_name);
  if (!automatic.isEmpty()) {
    use_destination(id, path);  // an empty path (no free name) cancels
    return;
  }

  auto* prompt = new QFileDialog(window_, QStringLiteral("保存歌曲"));
  prompt->setObjectName(QStringLiteral("download_prompt"));
  // The desktop's own dialog when its platform theme or portal offers one.
  prompt->setAcceptMode(QFileDialog::AcceptSave);
  prompt->setFileMode(QFileDialog::AnyFile);
  prompt->setAttribute(Qt::WA_DeleteOnClose);
  prompt->setDirectory(directory);
  prompt->selectFile(path.isEmpty() ? QString::fromStdString(file_name) : QFileInfo(path).fileName());
  connect(prompt, &QFileDialog::fileSelected, this, [this, id](const QString& chosen) { use_destination(id, chosen); });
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
  DownloadRow* row = entry.row;
  if (row == nullptr) return;

  int dismiss_after_ms = 0;  // failures stay until closed
  switch (result.outcome) {
    case DownloadOutcome::Done:
      row->end(QStringLiteral("已保存到 %1").arg(QFile::decodeName(result.path.c_str())), QColor(0, 128, 0));
      dismiss_after_ms = kDoneNoticeMs;
      break;
    case DownloadOutcome::Cancelled:
      row->end(QStringLiteral("已取消下载"), QColor(96, 96, 96));
      dismiss_after_ms = kCancelledNoticeMs;
      break;
    case DownloadOutcome::Failed:
      row->end(failure_text(result), Qt::red);
      break;
  }
  if (dismiss_after_ms > 0) {
    QPointer<DownloadRow> guarded(row);
    QTimer::singleShot(dismiss_after_ms, this, [this, guarded] {
      if (guarded) panel_->remove_row(guarded);
    });
  }
}

}  // namespace lirova::ui::qt
