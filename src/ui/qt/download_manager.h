// The downloads role over Qt: presents the song downloads of
// download/song_downloads.h in the window.
//
// Each download gets a row in the notice along the window's bottom strip,
// showing its progress and, at the end, where it was saved (with a button
// that opens the folder) or why it failed; a desktop notification says the
// same. Unless an automatic folder is set, the user is asked where to save,
// with the folder and the free name the download unit worked out filled in.
// Everything else (where, under what name, tags, .lrc) is the unit's.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "music/settings.h"
#include "download/song_downloads.h"
#include "ui/downloads.h"
#include "ui/qt/desktop_folders.h"

class QFileDialog;
class QWidget;

namespace lirova::ui::qt {

class DesktopNotifier;
class DownloadPanel;
class DownloadRow;

struct DownloadManagerSetup {
  DownloadLimits limits;          // the transfers' proxy, size cap and free-space margin
  DownloadFolders folders;        // see desktop_download_folders
  std::string remembered_folder;  // where the user saved last time; empty when not known
  // Hears each folder the user picks in the prompt, on this thread.
  std::function<void(const std::string&)> on_folder_chosen;
};

// The transfers' proxy and size cap, as the settings say.
DownloadLimits download_limits(const Settings& settings);

class DownloadManager : public QObject, public Downloads {
  Q_OBJECT
 public:
  // window gives the window the notice and the prompt belong to, asked at
  // each download: the main window may be made after this.
  DownloadManager(std::function<QWidget*()> window, DownloadManagerSetup setup);
  ~DownloadManager() override;  // cancels running downloads and waits for them

  void start(const Song& song, const Text& name) override;

 private:
  struct Entry {
    QString name;  // as the notice and the notification call the song
    QPointer<DownloadRow> row;
    QPointer<QFileDialog> prompt;
  };

  DownloadPanel* panel();
  void end_unstarted(DownloadRow* row, const QString& url, const char* why);
  void place(DownloadId id, const DownloadPlace& where);
  void ask(DownloadId id, const DownloadPlace& where);
  void show_progress(DownloadId id, const DownloadProgress& progress);
  void finish(DownloadId id, const SongDownloadResult& result);

  std::function<QWidget*()> window_;
  std::function<void(const std::string&)> on_folder_chosen_;
  QPointer<DownloadPanel> panel_;
  DesktopNotifier* notifier_;
  std::map<DownloadId, Entry> entries_;
  std::unique_ptr<SongDownloads> songs_;
};

}  // namespace lirova::ui::qt
