// The download component behind the web-view operation: saves files in the
// background with its own prompt and progress.
//
// Each download runs on a thread of its own (http/download.h). Once the
// response is known to succeed, the user is asked where to save it, with the
// singer/title name and the extension the response implies already filled in;
// with LIROVA_DOWNLOAD_DIR set, the file goes straight into that folder. A
// small panel over the window shows each download's progress and, at the end,
// where it was saved or why it failed.
#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <map>
#include <memory>

#include "download/download.h"

class QFileDialog;

namespace lirova::ui::qt {

class DownloadPanel;
class DownloadRow;

class DownloadManager : public QObject {
  Q_OBJECT
 public:
  explicit DownloadManager(QWidget* window);
  ~DownloadManager() override;  // cancels running downloads and waits for them
  void start(const QString& url, const QString& suggested_name);

 private:
  struct Entry {
    QString url;
    QString suggested_name;
    QPointer<DownloadRow> row;
    QPointer<QFileDialog> prompt;
    QString reserved_path;  // the file this download will make
  };

  void ask_destination(DownloadId id, const DownloadResponse& response);
  void use_destination(DownloadId id, const QString& path);
  void show_progress(DownloadId id, const DownloadProgress& progress);
  void finish(DownloadId id, const DownloadResult& result);
  QString free_path(const QString& directory, const std::string& file_name) const;

  QWidget* window_;
  DownloadPanel* panel_;
  std::map<DownloadId, Entry> entries_;
  QSet<QString> reserved_paths_;
  std::unique_ptr<Downloader> downloader_;
};

}  // namespace lirova::ui::qt
