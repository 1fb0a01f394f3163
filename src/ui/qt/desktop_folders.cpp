/*
 * Fills the download folder choices from the caller's automatic folder, Qt's standard locations
 * and the home directory.
 */
#include "ui/qt/desktop_folders.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <utility>

namespace lirova::ui::qt {

DownloadFolders desktop_download_folders(std::string automatic) {
  DownloadFolders folders;
  folders.automatic = std::move(automatic);
  for (const auto location : {QStandardPaths::MusicLocation, QStandardPaths::DownloadLocation}) {
    const QString path = QStandardPaths::writableLocation(location);
    // A location the platform can't name is left out; Music, when there, comes before Downloads.
    if (!path.isEmpty()) folders.desktop.push_back(QFile::encodeName(path).toStdString());
  }
  folders.home = QFile::encodeName(QDir::homePath()).toStdString();
  return folders;
}

}  // namespace lirova::ui::qt
