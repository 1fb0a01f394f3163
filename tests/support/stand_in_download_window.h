// A stand-in for the main window, of its size, holding a download manager
// (with the given limits) that saves into a throwaway folder
// (LIROVA_DOWNLOAD_DIR) while it lives.
#pragma once

#include <QWidget>
#include <memory>
#include <string_view>

#include "support/test_files.h"
#include "ui/control_tables.h"
#include "ui/qt/download_manager.h"

namespace lirova::testing {

struct StandInDownloadWindow {
  explicit StandInDownloadWindow(std::string_view folder_prefix, const DownloadLimits& limits = {})
      : folder(folder_prefix) {
    qputenv("LIROVA_DOWNLOAD_DIR", QByteArray::fromStdString(folder.string()));
    window = std::make_unique<QWidget>();
    const ui::WindowSpec& main = ui::window_spec(ui::WindowId::Main);
    window->resize(main.width, main.height);
    window->show();
    manager = new ui::qt::DownloadManager(window.get(), limits);
  }
  ~StandInDownloadWindow() {
    window.reset();
    qunsetenv("LIROVA_DOWNLOAD_DIR");
  }
  StandInDownloadWindow(const StandInDownloadWindow&) = delete;
  StandInDownloadWindow& operator=(const StandInDownloadWindow&) = delete;

  TempDir folder;
  std::unique_ptr<QWidget> window;
  ui::qt::DownloadManager* manager = nullptr;  // owned by the window
};

}  // namespace lirova::testing
