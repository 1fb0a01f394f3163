/*
 * Runs the settings window from one table, kFields, which ties each setting's key to its box, its
 * note and the way the box holds a value. The Created event fills the boxes from state.current and
 * locks the fields that environment variables fix. A save reads the boxes into a copy of the
 * settings, checks them and writes only the changed keys in the background; state.current is
 * replaced once the write succeeds, or at once when only the download folder differs. Settings are
 * UTF-8 and the window's text is GBK, so text is converted on the way in and out.
 */
#include "ui/settings_window.h"

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/ini_edit.h"
#include "music/setting_checks.h"
#include "text/text.h"
#include "ui/control_tables.h"
#include "ui/controls.h"

namespace lirova::ui {

namespace sw = settings_window;

namespace {

using StateLink = std::weak_ptr<SettingsWindowState*>;

// How a field holds its value.
enum class FieldKind {
  Text,    // an edit box: the value as typed
  Number,  // a spin box
  Choice,  // a combo box: the item's place in `values`
  Switch,  // a check box: on when ticked
};

struct FieldRow {
  std::string_view key;
  Control box;
  Control note;
  FieldKind kind;
  std::span<const std::string_view> values = {};  // a choice's setting value for each item
};

// In the order of the combo box's items, because an item's index is its place here: item 1 of the
// theme box is saved as "light".
constexpr std::string_view kThemeValues[] = {"auto", "light", "dark"};
constexpr std::string_view kInterfaceSizeValues[] = {"100", "125", "150", "200"};

// The order matters beyond display: it decides which box gets the focus on opening or after a
// failed check, and the order of the error lines.
const FieldRow kFields[] = {
    {"api_url", sw::api_url_box, sw::api_url_note, FieldKind::Text},
    {"api_host", sw::api_host_box, sw::api_host_note, FieldKind::Text},
    {"proxy", sw::proxy_box, sw::proxy_note, FieldKind::Text},
    {"download_name_template", sw::name_template_box, sw::name_template_note, FieldKind::Text},
    {"download_concurrency", sw::concurrency_box, sw::concurrency_note, FieldKind::Number},
    {"theme", sw::theme_box, sw::theme_note, FieldKind::Choice, kThemeValues},
    {"interface_size", sw::interface_size_box, sw::interface_size_note, FieldKind::Choice, kInterfaceSizeValues},
    {"notifications", sw::notifications_box, sw::notifications_note, FieldKind::Switch},
};

// Songs go to the folder this variable names, without a prompt.
constexpr std::string_view kDownloadFolderVariable = "LIROVA_DOWNLOAD_DIR";

bool is(const Event& event, EventKind kind, Control control) {
  return event.kind == kind && event.control == control.name;
}

// Returns a view into the argument, so the caller's string must outlive it. Nothing but blanks
// gives an empty view.
std::string_view trim_blanks(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The variable that fixes a value this run; null when none does. An empty
// variable counts as unset, as the reader has it.
const std::string* variable(const SettingsWindowState& state, const std::string& name) {
  // The pointer leads into state.environment and holds only while that entry does.
  const auto found = state.environment.find(name);
  return found == state.environment.end() || found->second.empty() ? nullptr : &found->second;
}

bool fixed(const SettingsWindowState& state, const FieldRow& row) {
  return variable(state, setting_variable(row.key)) != nullptr;
}

void show_value(WindowSystem& ws, const FieldRow& row, const std::string& value) {
  switch (row.kind) {
    case FieldKind::Text: ws.set_text(row.box, utf8_to_gbk(value)); return;
    // std::stoi throws on text that does not start with a number, so any value but an empty one
    // must be numeric by now.
    case FieldKind::Number: ws.set_value(row.box, value.empty() ? 0 : std::stoi(value)); return;
    case FieldKind::Choice: {
      // A value not in the list shows the first item. For the interface size, "150" gives index 2
      // and "175" would give 0.
      int index = 0;
      for (std::size_t i = 0; i < row.values.size(); ++i)
        if (row.values[i] == value) index = static_cast<int>(i);
      ws.set_value(row.box, index);
      return;
    }
    // Anything but "off" ticks the box, an empty value included.
    case FieldKind::Switch: ws.set_value(row.box, value == "off" ? 0 : 1); return;
  }
}

// The field's value as the settings file would hold it, UTF-8.
std::string read_value(const WindowSystem& ws, const FieldRow& row) {
  switch (row.kind) {
    // trim_blanks returns a view into the temporary converted string, so it is copied before the
    // statement ends.
    case FieldKind::Text: return std::string(trim_blanks(gbk_to_utf8(ws.text(row.box))));
    case FieldKind::Number: return std::to_string(ws.value(row.box));
    case FieldKind::Choice: {
      const int index = ws.value(row.box);
      // An index outside the list reads as empty, which save takes as a return to the default.
      return index >= 0 && static_cast<std::size_t>(index) < row.values.size() ? std::string(row.values[index])
                                                                               : std::string();
    }
    case FieldKind::Switch: return ws.value(row.box) != 0 ? "on" : "off";
  }
  return {};
}

void say_fixed_by(WindowSystem& ws, Control note, std::string_view variable_name) {
  ws.set_text(note, gbk("由环境变量 ") + std::string(variable_name) + gbk(" 设置，此处不能更改"));
  ws.set_visible(note, true);
}

void show_fields(WindowSystem& ws, const SettingsWindowState& state) {
  for (const FieldRow& row : kFields) show_value(ws, row, setting_text(state.current, row.key));
}

void open(WindowSystem& ws, SettingsWindowState& state) {
  show_fields(ws, state);
  std::optional<Control> first_free;
  for (const FieldRow& row : kFields) {
    if (!fixed(state, row)) {
      if (!first_free) first_free = row.box;
      continue;
    }
    ws.set_read_only(row.box, true);
    say_fixed_by(ws, row.note, setting_variable(row.key));
  }
  // The folder is chosen in the prompt, not typed.
  ws.set_read_only(sw::folder_box, true);
  if (const std::string* folder = variable(state, std::string(kDownloadFolderVariable))) {
    ws.set_text(sw::folder_box, utf8_to_gbk(*folder));
    ws.set_enabled(sw::folder_button, false);
    say_fixed_by(ws, sw::folder_note, kDownloadFolderVariable);
  } else if (state.hooks.download_folder) {
    ws.set_text(sw::folder_box, utf8_to_gbk(state.hooks.download_folder()));
  }
  ws.set_text(sw::message_line, Text());
  // The flag lives in the state, not the window: a window closed and opened again during a save
  // must still find the button disabled.
  ws.set_enabled(sw::save_button, !state.saving);
  // With every field fixed by the environment, the save button takes the focus.
  ws.set_focus(first_free.value_or(sw::save_button));
}

// Only fills the box; the folder takes effect on saving. The answer may come after the window has
// closed, so the callback checks for the state and the window first, and no folder leaves the box
// alone.
void choose_folder(WindowSystem& ws, SettingsWindowState& state) {
  if (!state.hooks.choose_folder) return;
  state.hooks.choose_folder(gbk_to_utf8(ws.text(sw::folder_box)),
                            [&ws, link = StateLink(state.self)](std::optional<std::string> folder) {
                              if (!folder || link.expired() || !ws.window_exists(WindowId::Settings)) return;
                              ws.set_text(sw::folder_box, utf8_to_gbk(*folder));
                            });
}

// What a save changes besides the file, once the file holds it.
struct Applied {
  Settings settings;
  std::optional<std::string> folder;  // a new download folder
  bool needs_restart = false;         // the interface size changed
  bool proxy_changed = false;
};

void finish(WindowSystem& ws, SettingsWindowState& state, const Applied& applied) {
  const bool size_changed = applied.needs_restart;
  // The new settings take effect even if the window was closed during the save, so the window is
  // checked only after the hooks have run.
  state.current = applied.settings;
  if (applied.folder && state.hooks.set_download_folder) state.hooks.set_download_folder(*applied.folder);
  if (state.hooks.settings_changed) state.hooks.settings_changed(state.current);
  if (!ws.window_exists(WindowId::Settings)) return;
  // Shows the values as they were stored: a box left empty now holds its default.
  show_fields(ws, state);
  std::string said = "设置已保存";
  if (size_changed) said += "。界面大小在重新启动 Lirova 后生效";
  // The media stack takes its proxy from the environment it started with.
  if (applied.proxy_changed) said += "。播放在重新启动 Lirova 后才使用新代理";
  ws.set_text(sw::message_line, gbk(said));
}

void save(WindowSystem& ws, SettingsWindowState& state) {
  // The disabled button does not stop the Enter key, which also leads here.
  if (state.saving) return;
  Applied applied;
  applied.settings = state.current;
  std::vector<IniValue> written;
  std::string troubles;
  std::optional<Control> first_bad;
  for (const FieldRow& row : kFields) {
    // A value from the environment is neither checked nor written to the file.
    if (fixed(state, row)) continue;
    const std::string value = read_value(ws, row);
    std::string trouble;
    if (value.empty())
      reset_setting(row.key, applied.settings);
    else
      trouble = apply_setting(row.key, value, applied.settings);
    if (!trouble.empty()) {
      // The loop goes on after a bad value, so one message lists every trouble. A single one is
      // enough to keep the whole save from happening.
      troubles += (troubles.empty() ? "" : "\n") + trouble;
      if (!first_bad) first_bad = row.box;
      continue;
    }
    // Compares the settings' own text, not what was typed, so another spelling of the same value
    // is no change.
    if (setting_text(applied.settings, row.key) == setting_text(state.current, row.key)) continue;
    // An empty line counts as not set: the key takes its default.
    written.push_back({std::string(row.key), value.empty() ? std::string() : setting_text(applied.settings, row.key)});
    if (row.key == "interface_size") applied.needs_restart = true;
    if (row.key == "proxy") applied.proxy_changed = true;
  }
  if (!troubles.empty()) {
    ws.set_text(sw::message_line, gbk("未保存：") + utf8_to_gbk(troubles));
    ws.set_focus(*first_bad);
    return;
  }
  // The folder goes through its hook instead of the settings file. An emptied box leaves the
  // present folder as it is.
  if (variable(state, std::string(kDownloadFolderVariable)) == nullptr) {
    const std::string folder = gbk_to_utf8(ws.text(sw::folder_box));
    const std::string before = state.hooks.download_folder ? state.hooks.download_folder() : std::string();
    if (!folder.empty() && folder != before) applied.folder = folder;
  }
  if (written.empty()) {
    if (applied.folder)
      finish(ws, state, applied);
    else
      ws.set_text(sw::message_line, gbk("没有要保存的更改"));
    return;
  }
  if (state.file_path.empty()) {
    ws.set_text(sw::message_line, gbk("未保存：不知道设置文件在哪里（没有 HOME 或 XDG_CONFIG_HOME）"));
    return;
  }
  state.saving = true;
  ws.set_enabled(sw::save_button, false);
  ws.set_text(sw::message_line, gbk("正在保存…"));
  // The outer function writes the file from its own copies and touches neither state nor controls;
  // all that does is in the function it returns.
  ws.background().run([&ws, link = StateLink(state.self), path = state.file_path, written = std::move(written),
                       applied = std::move(applied)] {
    const std::string trouble = update_ini_file(path, "lirova", written);
    return [&ws, link, trouble, applied] {
      const std::shared_ptr<SettingsWindowState*> locked = link.lock();
      if (!locked) return;
      SettingsWindowState& kept = **locked;
      // Cleared whether or not the write succeeded or the window is still open; otherwise every
      // later save would be refused.
      kept.saving = false;
      if (ws.window_exists(WindowId::Settings)) ws.set_enabled(sw::save_button, true);
      if (trouble.empty()) {
        finish(ws, kept, applied);
      } else if (ws.window_exists(WindowId::Settings)) {
        // state.current is unchanged here and the boxes keep what was typed, so saving again
        // retries the same changes.
        ws.set_text(sw::message_line, gbk("未保存：") + utf8_to_gbk(trouble));
      }
    };
  });
}

}  // namespace

void open_settings_window(WindowSystem& ws) {
  if (ws.window_exists(WindowId::Settings)) {
    // Shown again without refilling, so values typed but not saved stay. A new window is filled on
    // its Created event.
    ws.set_window_visible(WindowId::Settings, true);
    return;
  }
  ws.load_window(WindowId::Settings);
}

void handle_settings_event(WindowSystem& ws, SettingsWindowState& state, const Event& event) {
  if (event.window != WindowId::Settings) return;
  if (event.kind == EventKind::Created) {
    open(ws, state);
  } else if (is(event, EventKind::Clicked, sw::save_button) ||
             (event.kind == EventKind::KeyPressed && event.control.empty() && event.key == kEnterKey)) {
    save(ws, state);
  } else if (is(event, EventKind::Clicked, sw::folder_button)) {
    choose_folder(ws, state);
  } else if (is(event, EventKind::Clicked, sw::close_button) || is(event, EventKind::Clicked, sw::cancel_button)) {
    // A save already running carries on, and its result is still applied to the state.
    ws.destroy_window(WindowId::Settings);
  }
}

}  // namespace lirova::ui
