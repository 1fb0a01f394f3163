// The real main window and the real window logic, headless and without a
// feedback database unless given one; searches go where the settings say,
// downloads into download_folder without asking (when given).
#pragma once

#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "music/settings.h"
#include "support/no_feedback_store.h"
#include "ui/controls.h"
#include "ui/qt/download_manager.h"
#include "ui/qt/media_engine.h"
#include "ui/qt/mpris.h"
#include "ui/qt/qt_window_system.h"
#include "ui/ui_logic.h"

namespace lirova::testing {

class RealMainWindow {
 public:
  // The feedback window uses store when given, else no database at all.
  explicit RealMainWindow(Settings settings, FeedbackStore* store = nullptr, std::string download_folder = {})
      : settings_(std::move(settings)),
        store_(store != nullptr ? *store : no_store_),
        downloads_([this] { return ws_.window_widget(ui::WindowId::Main); },
                   ui::qt::DownloadManagerSetup{ui::qt::queue_settings(settings_),
                                                ui::qt::desktop_download_folders(std::move(download_folder)),
                                                {},
                                                {}}) {
    ws_.set_event_sink(&logic_);
    ws_.load_window(ui::WindowId::Main);
    downloads_.set_list_area(
        [this] { return qobject_cast<QWidget*>(ws_.control_object(ui::main_window::downloads_area)); },
        [this] { ws_.run_in_turn([this] { logic_.show_downloads(); }); });
    // The desktop's media controls, wired as the application wires them.
    if (ui::qt::MediaEngine* engine = ws_.media_engine())
      mpris_ = new ui::qt::MprisService(
          logic_.player(), *engine, [this](std::function<void()> call) { ws_.run_in_turn(std::move(call)); },
          [this] { ws_.raise_top_window(); });
  }
  ~RealMainWindow() {
    ws_.set_event_sink(nullptr);
    // Windows handed to deleteLater go now, so that the sanitizer sees them freed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  RealMainWindow(const RealMainWindow&) = delete;
  RealMainWindow& operator=(const RealMainWindow&) = delete;

  // True once the main window is shown and active.
  bool wait_until_active() const { return QTest::qWaitForWindowActive(window()); }

  // Types the keyword into the search box and presses Enter; true once the
  // answer is in and has listed rows.
  bool search(std::string_view keyword) {
    auto* box = qobject_cast<QLineEdit*>(widget(ui::main_window::search_box));
    if (box == nullptr) return false;
    box->setFocus();
    box->setText(QString::fromUtf8(keyword.data(), static_cast<qsizetype>(keyword.size())));
    QTest::keyClick(box, Qt::Key_Return);
    return QTest::qWaitFor([&] { return !logic_.search_state().in_flight && !logic_.search_state().results.empty(); },
                           10000);
  }

  QWidget* window() const { return ws_.window_widget(ui::WindowId::Main); }
  QWidget* widget(ui::Control control) const { return qobject_cast<QWidget*>(ws_.control_object(control)); }
  ui::qt::QtWindowSystem& ws() { return ws_; }
  ui::UiLogic& logic() { return logic_; }
  ui::qt::DownloadManager& downloads() { return downloads_; }
  // The MPRIS service of the main window's player; null once it is gone.
  ui::qt::MprisService* mpris() const { return mpris_.data(); }
  const Settings& settings() const { return settings_; }
  // How often the window system reported the main window gone.
  int main_destroyed() const { return main_destroyed_; }

 private:
  Settings settings_;
  int main_destroyed_ = 0;
  // Before the window system, which waits for work still using the store.
  NoFeedbackStore no_store_;
  FeedbackStore& store_;
  ui::qt::QtWindowSystem ws_{settings_, [this] { ++main_destroyed_; }};
  ui::qt::DownloadManager downloads_;
  ui::UiLogic logic_{ws_, settings_, store_, downloads_};
  QPointer<ui::qt::MprisService> mpris_;
};

}  // namespace lirova::testing
