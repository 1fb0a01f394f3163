// The settings window ("设置"): the aggregator's address, the proxy, where
// and how songs are saved, the theme, the interface size and notifications.
//
// A value is checked as the settings file's reader checks it, with the same
// words; one bad value keeps the whole change from being saved. Saved values
// go into the user's settings file, changing only their own lines, and then
// into the running program through settings_changed. A value that a LIROVA_
// variable gives wins over the file: its field shows it, read-only, and says
// so.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "music/settings.h"
#include "ui/window_system.h"

namespace lirova::ui {

// What the window reaches outside itself and the settings file.
struct SettingsWindowHooks {
  // The folder the download prompt opens at (the one last chosen), UTF-8;
  // empty when none is known.
  std::function<std::string()> download_folder;
  // Opens the downloads' folder prompt at start; on_chosen gets the folder,
  // or nothing when the prompt was cancelled.
  std::function<void(const std::string& start, std::function<void(std::optional<std::string>)> on_chosen)>
      choose_folder;
  std::function<void(const std::string& folder)> set_download_folder;
  // The settings as saved: what can change at once does (the next search
  // goes to the new address, downloads take the new proxy and template, ...).
  std::function<void(const Settings& settings)> settings_changed;
};

// What the window keeps across its openings, for the whole run.
struct SettingsWindowState {
  Settings current;       // as the program runs with them now; the owner sets it before each opening
  std::string file_path;  // the user's settings file; empty: nowhere to save
  std::map<std::string, std::string> environment;  // the process's variables; a LIROVA_ one wins
  SettingsWindowHooks hooks;
  bool saving = false;
  // Answers from the background find the state through this; it goes first.
  std::shared_ptr<SettingsWindowState*> self = std::make_shared<SettingsWindowState*>(this);
  SettingsWindowState() = default;
  SettingsWindowState(const SettingsWindowState&) = delete;
  SettingsWindowState& operator=(const SettingsWindowState&) = delete;
};

// Opens the window, or brings it forward when it is open.
void open_settings_window(WindowSystem& ws);
void handle_settings_event(WindowSystem& ws, SettingsWindowState& state, const Event& event);

}  // namespace lirova::ui
