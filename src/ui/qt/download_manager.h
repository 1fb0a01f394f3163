// The download component behind the web-view operation: saves files in the
// background with its own prompt and progress.
//
// Each download runs on a thread of its own (download/download.h). Once the
// response is known to succeed, the user is asked where to save it, with the
// singer/title name and the extension the response implies already filled in;
// with LIROVA_DOWNLOAD_DIR set, the file goes straight into that folder. The
// finished file carries the song's title, singer and lyrics as tags (written
// while it is still the part file), and the lyrics go into an .lrc file of the
// same name beside it. A one-line notice in the window's bottom strip shows
// each download's progress and, at the end, where it was saved (with a button
// that opens the folder) or why it failed; a desktop notification says the
// same.
#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

#include "download/download.h"

class QFileDialog;

namespace lirova::ui::qt {

class DesktopNotifier;
class DownloadPanel;
class DownloadRow;

// What the saved file is told about its song.
struct SongFileDetails {
  QString title;
  QString singer;
  QString lyrics;  // LRC text; empty when there is none
};

// Where downloads go first: recall gives the folder chosen last time (empty
// when none is known), remember hears each folder the user picks in the
// prompt. Unset, the Music folder is offered every time.
struct DownloadFolderMemory {
  std::function<QString()> recall;
  std::function<void(const QString&)> remember;
};

class DownloadManager : public QObject {
  Q_OBJECT
 public:
  // limits: the transfers' proxy, size cap and free-space margin.
  explicit DownloadManager(QWidget* window, const DownloadLimits& limits = {});
  ~DownloadManager() override;  // cancels running downloads and waits for them
  void start(const QString& url, const QString& suggested_name, const SongFileDetails& song = {});
  void set_folder_memory(DownloadFolderMemory memory);

 private:
  struct Entry {
    QString url;
    QString suggested_name;
    SongFileDetails song;
    QPointer<DownloadRow> row;
    QPointer<QFileDialog> prompt;
    QString reserved_path;  // the file this download will make
  };

  void ask_destination(DownloadId id, const DownloadResponse& response);
  void use_destination(DownloadId id, const QString& path);
  void show_progress(DownloadId id, const DownloadProgress& progress);
  void finish(DownloadId id, const DownloadResult& result);
  QString free_path(const QString& directory, const std::string& file_name, bool with_lyrics) const;
  QString first_directory() const;

  QWidget* window_;
  DownloadPanel* panel_;
  DesktopNotifier* notifier_;
  DownloadFolderMemory folder_memory_;
  std::map<DownloadId, Entry> entries_;
  QSet<QString> reserved_paths_;
  long long max_body_bytes_;
  long long min_free_bytes_;
  std::unique_ptr<Downloader> downloader_;
};

}  // namespace lirova::ui::qt
