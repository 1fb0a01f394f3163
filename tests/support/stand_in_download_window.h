// A stand-in for the main window, of its size, holding a download manager
// (with the given limits) that saves into a throwaway folder without asking,
// until told otherwise. Its queue starts downloads without a gap and gives up
// after one try, unless queue says otherwise before save_into.
#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <string_view>

#include "support/test_files.h"
#include "ui/control_tables.h"
#include "ui/qt/download_manager.h"

namespace lirova::testing {

struct StandInDownloadWindow {
  explicit StandInDownloadWindow(std::string_view folder_prefix, const DownloadLimits& limits = {})
      : folder(folder_prefix) {
    queue.limits = limits;
    queue.host_gap = std::chrono::milliseconds(0);
    queue.retry.max_tries = 1;
    window = std::make_unique<QWidget>();
    const ui::WindowSpec& main = ui::window_spec(ui::WindowId::Main);
    window->resize(main.width, main.height);
    window->show();
    save_into(folder.string());
  }
  ~StandInDownloadWindow() {
    manager.reset();
    window.reset();
  }
  StandInDownloadWindow(const StandInDownloadWindow&) = delete;
  StandInDownloadWindow& operator=(const StandInDownloadWindow&) = delete;

  // A new manager: it saves into automatic without asking, or with none,
  // asks where to save (the prompt opens in the desktop's usual folder).
  void save_into(const std::string& automatic) {
    manager.reset();
    QWidget* shown_in = window.get();
    manager = std::make_unique<ui::qt::DownloadManager>(
        [shown_in] { return shown_in; },
        ui::qt::DownloadManagerSetup{queue, ui::qt::desktop_download_folders(automatic), {}, {}});
  }
  void ask_where_to_save() { save_into(std::string()); }

  TempDir folder;
  QueueSettings queue;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<ui::qt::DownloadManager> manager;
};

}  // namespace lirova::testing
