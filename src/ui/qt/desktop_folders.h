// Where this desktop keeps songs: the folders the download unit chooses from.
#pragma once

#include <string>

#include "download/song_downloads.h"

namespace lirova::ui::qt {

// The desktop's Music and Downloads folders and home, as the platform names
// them; automatic as given.
DownloadFolders desktop_download_folders(std::string automatic);

}  // namespace lirova::ui::qt
