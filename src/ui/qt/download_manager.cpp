#include "ui/qt/download_manager.h"

namespace lirova::ui::qt {

DownloadManager::DownloadManager(QWidget* window) : QObject(window) {}
DownloadManager::~DownloadManager() = default;
void DownloadManager::start(const QString&, const QString&) {}

}  // namespace lirova::ui::qt
