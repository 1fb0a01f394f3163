/*
 * Stands in for the desktop: it keeps windows, controls, the song list, dialogs and the player as
 * plain records that a test can drive and inspect. Events go through send() to the sink, and
 * whatever is to follow a dialog or background work waits in one queue of continuations until no
 * handler is running. Windows must be loaded before their controls exist, since load_window()
 * builds the control states from the design tables. Many requests are logged even when their
 * target is absent, so a test can check what was asked as well as what changed.
 */
#include "support/fake_window_system.h"

#include <algorithm>
#include <string_view>

#include "search/answer_rows.h"
#include "ui/control_tables.h"
#include "ui/controls.h"

namespace lirova::ui {
namespace {

// Where the desktop puts the main window (a real one centres it).
constexpr int kMainWindowLeft = 200;
constexpr int kMainWindowTop = 150;

// A control's box in window coordinates, in a window of the given size: the
// rows give it relative to the parent.
Box box_in_window(const ControlSpec& control_row, int window_width, int window_height) {
  // Climbs from parent to parent, adding each one's offset: a control at left 10 in a group at
  // left 50 ends up at 60. A parent name without a row ends the climb with the offsets gathered so
  // far.
  Box box = laid_out(control_row, window_width, window_height);
  for (std::string_view parent = control_row.parent; !parent.empty();) {
    const ControlSpec* up = find_control_spec(Control{control_row.control.window, parent});
    if (up == nullptr) break;
    const Box parent_box = laid_out(*up, window_width, window_height);
    box.left += parent_box.left;
    box.top += parent_box.top;
    parent = up->parent;
  }
  return box;
}

const char* window_name(WindowId window) {
  switch (window) {
    case WindowId::Main: return "Main";
    case WindowId::MenuPopup: return "MenuPopup";
    case WindowId::About: return "About";
    case WindowId::Feedback: return "Feedback";
    case WindowId::Settings: return "Settings";
  }
  return "?";
}

}  // namespace

FakeWindowSystem::FakeWindowSystem(Settings settings) : settings_(std::move(settings)) {}

// --- driving events ---

void FakeWindowSystem::send(const Event& event) {
  // Without a sink the event is dropped. A handler may cause further events, which are delivered
  // at once, nested in the first; the depth counter makes the continuations wait until the
  // outermost handler has returned.
  if (sink_ == nullptr) return;
  ++handler_depth_;
  sink_->handle(event);
  --handler_depth_;
  run_continuations();
}

void FakeWindowSystem::run_continuations() {
  while (handler_depth_ == 0 && !continuations_.empty()) {
    // Taken off the queue before it runs, because it may add others. The raised depth makes a
    // nested call return at once, so continuations run one after another and never inside each
    // other.
    std::function<void()> next = std::move(continuations_.front());
    continuations_.erase(continuations_.begin());
    ++handler_depth_;
    if (next) next();
    --handler_depth_;
  }
}

int FakeWindowSystem::finish_background() {
  int ran = 0;
  while (!held_.empty()) {
    // Work that a continuation starts while background work is still held lands in the same queue,
    // so this loop finishes and counts it too. The work leaves the queue before its continuation
    // can change it.
    BackgroundTasks::Work work = std::move(held_.front());
    held_.erase(held_.begin());
    continuations_.push_back(work());
    run_continuations();
    ++ran;
  }
  return ran;
}

void FakeWindowSystem::finish_background_at(std::size_t index) {
  // Finishes one held piece of work out of turn, so that a later request can be answered before an
  // earlier one. An index past the end does nothing.
  if (index >= held_.size()) return;
  BackgroundTasks::Work work = std::move(held_[index]);
  held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(index));
  continuations_.push_back(work());
  run_continuations();
}

void FakeWindowSystem::fire(const Event& event) { send(event); }

void FakeWindowSystem::click(Control control) { send({EventKind::Clicked, control.window, control.name}); }

void FakeWindowSystem::press(Control control) { send({EventKind::LeftPressed, control.window, control.name}); }

void FakeWindowSystem::double_click(Control control) { send({EventKind::DoubleClicked, control.window, control.name}); }

void FakeWindowSystem::key(Control control, int key_code) {
  send({EventKind::KeyPressed, control.window, control.name, key_code});
}

void FakeWindowSystem::window_key(WindowId window, int key_code) {
  // A key for the window itself carries an empty control name, and a window that is not loaded
  // gets none.
  if (window_exists(window)) send({EventKind::KeyPressed, window, {}, key_code});
}

void FakeWindowSystem::player_event(EventKind kind) {
  // The event bears the serial of the track last played or cued, or 0 before the first.
  const int serial = player_.tracks.empty() ? 0 : player_.tracks.back().serial;
  if (window_exists(WindowId::Main)) send({kind, WindowId::Main, "播放器1", 0, serial});
}

void FakeWindowSystem::tick(Control timer) { send({EventKind::Timer, timer.window, timer.name}); }

void FakeWindowSystem::deactivate(WindowId window) {
  if (window_exists(window)) send({EventKind::Deactivated, window, {}});
}

void FakeWindowSystem::set_selection(Control list, int row) {
  if (!is_result_list(list)) return;
  // The row is not checked here; selected_rows() leaves out rows that the list does not show. No
  // event is sent for the change.
  result_list_.selection = row;
  result_list_.more_selected.clear();
}

void FakeWindowSystem::set_selections(Control list, std::vector<std::size_t> rows) {
  if (!is_result_list(list)) return;
  // The first row given becomes the current one, not the lowest: {4, 2} makes selected_row() 4
  // while selected_rows() gives 2 and 4. No rows at all means -1. It is read before the vector is
  // moved away.
  result_list_.selection = rows.empty() ? -1 : static_cast<int>(rows.front());
  result_list_.more_selected = std::move(rows);
}

void FakeWindowSystem::context_menu(Control control) { send({EventKind::ContextMenu, control.window, control.name}); }

void FakeWindowSystem::add_row(SearchState& state, const FakeRow& row, Text lyrics) {
  // Noted before the append, since it is the index the new song will get. The view is told only if
  // the song was really added, which the row limit can prevent. row[0] is not used, as rows()
  // numbers the rows itself.
  const std::size_t first = state.results.size();
  std::vector<Song> song{Song{row[1], row[2], row[3], std::move(lyrics), state.type_key}};
  if (state.results.append(std::move(song), kMaxListedRows) == 1) result_list_.show_appended(first, 1);
}

// --- recorded state ---

FakeControlState* FakeWindowSystem::find(Control control) {
  auto it = controls_.find(ControlKey{control});
  if (it != controls_.end()) return &it->second;
  // A miss in a loaded window is remembered as an unknown control; a miss in a window that is not
  // loaded is not. The const overload records nothing, so mere queries leave no trace.
  if (window_exists(control.window)) unknown_controls_.emplace_back(control);
  return nullptr;
}

const FakeControlState* FakeWindowSystem::find(Control control) const {
  auto it = controls_.find(ControlKey{control});
  return it == controls_.end() ? nullptr : &it->second;
}

bool FakeWindowSystem::is_result_list(Control list) const {
  // True only while the main window is loaded, because its control states are erased with it.
  return list == main_window::result_list && find(list) != nullptr;
}

bool FakeWindowSystem::has_control(Control control) const { return find(control) != nullptr; }

const FakeControlState& FakeWindowSystem::control(Control control) const {
  // A missing control reads as a default state, so a test can compare fields without checking for
  // null first.
  static const FakeControlState kNone{};
  const FakeControlState* state = find(control);
  return state != nullptr ? *state : kNone;
}

const FakeWindowState& FakeWindowSystem::window(WindowId window) const {
  static const FakeWindowState kNone{};
  auto it = windows_.find(window);
  return it == windows_.end() ? kNone : it->second;
}

std::vector<FakeRow> FakeWindowSystem::rows(Control list) const {
  std::vector<FakeRow> rows;
  const SongList* songs = result_list_.songs;
  if (!is_result_list(list) || songs == nullptr) return rows;
  // Goes by what the view was told, not by the size of the list: songs added without
  // show_appended() or show_inserted() do not appear. Row 0 is numbered "1".
  for (std::size_t row = 0; row < result_list_.shown; ++row) {
    const Song* song = songs->at(static_cast<std::ptrdiff_t>(row));
    if (song == nullptr) break;
    rows.push_back(FakeRow{decimal(static_cast<long long>(row) + 1), song->title, song->singer, song->url});
  }
  return rows;
}

bool FakeWindowSystem::has_focus(Control control) const { return focus_.has_value() && *focus_ == ControlKey{control}; }

void FakeWindowSystem::log(const char* op, Control control) {
  // An entry is the operation and the control's name, such as "focus" and the name after a space;
  // the window is not part of it.
  control_log_.push_back(std::string(op) + " " + std::string(control.name));
}

// --- windows ---

void FakeWindowSystem::load_window(WindowId window) {
  const WindowSpec& design = window_spec(window);
  window_log_.push_back(std::string("load ") + window_name(window));
  // Read before last_loaded_ is overwritten below, as the deactivation at the end needs the window
  // loaded before this one.
  std::optional<WindowId> previous = last_loaded_;

  // A window loaded again starts afresh.
  std::erase_if(controls_, [&](const auto& entry) { return entry.first.window == window; });
  if (window == WindowId::Main) {
    // A new load of the window renders the list as it is now.
    result_list_.selection = -1;
    result_list_.shown = result_list_.songs == nullptr ? 0 : result_list_.songs->size();
  }
  const bool main = window == WindowId::Main;
  // The record is replaced whole, so a size, position or minimised state from an earlier load does
  // not survive. Only the main window is placed by the desktop; the others start where their
  // design puts them.
  windows_[window] = FakeWindowState{true,
                                     true,
                                     true,
                                     false,
                                     main ? kMainWindowLeft : design.design_left,
                                     main ? kMainWindowTop : design.design_top,
                                     design.width,
                                     design.height};

  for (const ControlSpec& control_row : design.controls) {
    FakeControlState state;
    state.text = initial_text(control_row, settings_);
    state.visible = control_row.visible;
    state.text_colour = control_row.text_colour.value_or(Rgb{0, 0, 0});
    state.line_colour = control_row.line_colour.value_or(Rgb{0, 0, 0});
    if (control_row.kind == ControlKind::ServiceTab) {
      state.tab_style = kPlainTabStyle;
      state.tab_colour = control_row.text_colour.value_or(kPlainTabColour);
    }
    // A spin box starts at the bottom of its range, since the default value might lie outside it.
    if (control_row.kind == ControlKind::SpinBox) state.value = control_row.low;
    const ControlKey key{window, std::string(control_row.control.name)};
    controls_[key] = state;
  }
  // Has to follow the loop: lay_out() looks up each control of the window, and one without a state
  // yet would be noted as unknown.
  lay_out(window);

  last_loaded_ = window;
  // Sent once the controls exist and have their places, so the handler can already read and change
  // them.
  send({EventKind::Created, window, {}});
  // Happens only if the test asked for it, and not when the same window is loaded again.
  // deactivate() itself skips a previous window that has been destroyed.
  if (deactivate_on_load_ && previous.has_value() && *previous != window) deactivate(*previous);
}

void FakeWindowSystem::destroy_window(WindowId window) {
  if (!window_exists(window)) return;
  window_log_.push_back(std::string("destroy ") + window_name(window));
  // The handler runs while the controls are still there, so it can read their last contents.
  send({EventKind::AboutToBeDestroyed, window, {}});
  if (!window_exists(window)) return;  // the handler destroyed it already
  std::erase_if(controls_, [&](const auto& entry) { return entry.first.window == window; });
  if (window == WindowId::Main) result_list_.selection = -1;
  // The record stays and only these flags change, so the window's last position and size can still
  // be read.
  windows_[window].exists = false;
  windows_[window].visible = false;
  // Focus is dropped without a FocusOut event, as the control that had it is gone.
  if (focus_.has_value() && focus_->window == window) focus_.reset();
  if (window == WindowId::Main) event_loop_ended_ = true;
}

bool FakeWindowSystem::window_exists(WindowId window) const { return this->window(window).exists; }

void FakeWindowSystem::set_window_visible(WindowId window, bool visible) {
  window_log_.push_back(std::string(visible ? "show " : "hide ") + window_name(window));
  if (!window_exists(window)) return;
  windows_[window].visible = visible;
  // Showing a window also restores it from being minimised; hiding leaves that flag alone.
  if (visible) windows_[window].minimised = false;
}

void FakeWindowSystem::set_window_enabled(WindowId window, bool enabled) {
  window_log_.push_back(std::string(enabled ? "enable " : "disable ") + window_name(window));
  if (window_exists(window)) windows_[window].enabled = enabled;
}

void FakeWindowSystem::minimise_window(WindowId window) {
  window_log_.push_back(std::string("minimise ") + window_name(window));
  if (window_exists(window)) windows_[window].minimised = true;
}

int FakeWindowSystem::window_left(WindowId window) const { return this->window(window).left; }
int FakeWindowSystem::window_top(WindowId window) const { return this->window(window).top; }
int FakeWindowSystem::window_width(WindowId window) const { return this->window(window).width; }

void FakeWindowSystem::set_window_left(WindowId window, int left) {
  // Logged before the check, so an attempt to move a window that is not loaded still shows, as
  // "left Main 40" for example.
  window_log_.push_back(std::string("left ") + window_name(window) + " " + std::to_string(left));
  if (window_exists(window)) windows_[window].left = left;
}

void FakeWindowSystem::set_window_top(WindowId window, int top) {
  window_log_.push_back(std::string("top ") + window_name(window) + " " + std::to_string(top));
  if (window_exists(window)) windows_[window].top = top;
}

// --- controls ---

int FakeWindowSystem::control_left(Control control) const {
  const FakeControlState* state = find(control);
  return state != nullptr ? state->left : 0;
}

void FakeWindowSystem::shorten_control(Control control, int by) {
  // The amount is kept apart from the height and taken off a freshly computed box, so calls do not
  // add up: a control 100 high shortened by 30 is 70, and then by 10 is 90.
  set_field("shorten", control, &FakeControlState::shortened_by, by);
  if (window_exists(control.window)) lay_out(control.window);
}

void FakeWindowSystem::resize_window(WindowId window, int width, int height) {
  // The log holds the size asked for, while the window gets what allowed_size() makes of it, so
  // the two can differ.
  window_log_.push_back(std::string("resize ") + window_name(window) + " " + std::to_string(width) + "x" +
                        std::to_string(height));
  if (!window_exists(window)) return;
  const WindowSize size = allowed_size(window_spec(window), width, height);
  windows_[window].width = size.width;
  windows_[window].height = size.height;
  lay_out(window);
}

void FakeWindowSystem::lay_out(WindowId window) {
  const FakeWindowState& shown = windows_[window];
  for (const ControlSpec& control_row : window_spec(window).controls) {
    FakeControlState* state = find(control_row.control);
    if (state == nullptr) continue;
    // Computed from the design and the window's present size each time, never from the previous
    // box, so repeated layouts do not drift.
    const Box box = box_in_window(control_row, shown.width, shown.height);
    state->left = box.left;
    state->top = box.top;
    state->width = box.width;
    // Never below zero: a box 20 high shortened by 30 gets height 0.
    state->height = std::max(0, box.height - state->shortened_by);
  }
}

void FakeWindowSystem::set_visible(Control control, bool visible) {
  set_field("visible", control, &FakeControlState::visible, visible);
}

void FakeWindowSystem::set_enabled(Control control, bool enabled) {
  set_field("enabled", control, &FakeControlState::enabled, enabled);
}

void FakeWindowSystem::select_all_text(Control edit_box) { log("select_all", edit_box); }

void FakeWindowSystem::set_focus(Control control) {
  // Each request is logged, but focusing the control that already has the focus sends no events
  // and adds nothing to the history.
  log("focus", control);
  if (find(control) == nullptr) return;
  const ControlKey target{control};
  if (focus_ == target) return;
  const std::optional<ControlKey> previous = focus_;
  // Changed before either event goes out, so the handler of FocusOut already sees the new owner.
  // Outside a handler, continuations queued by FocusOut run before FocusIn is sent.
  focus_ = target;
  focus_history_.push_back(target);
  if (previous.has_value()) send({EventKind::FocusOut, previous->window, previous->name});
  send({EventKind::FocusIn, target.window, target.name});
}

Text FakeWindowSystem::text(Control control) const {
  const FakeControlState* state = find(control);
  return state != nullptr ? state->text : Text{};
}

void FakeWindowSystem::set_text(Control control, const Text& text) {
  set_field("text", control, &FakeControlState::text, text);
}

void FakeWindowSystem::set_text_colour(Control control, Rgb colour) {
  set_field("text_colour", control, &FakeControlState::text_colour, colour);
}

void FakeWindowSystem::set_line_colour(Control control, Rgb colour) {
  set_field("line_colour", control, &FakeControlState::line_colour, colour);
}

void FakeWindowSystem::set_tab_style(Control control, int style) {
  set_field("tab_style", control, &FakeControlState::tab_style, style);
}

void FakeWindowSystem::set_tab_colour(Control control, Rgb colour) {
  set_field("tab_colour", control, &FakeControlState::tab_colour, colour);
}

int FakeWindowSystem::value(Control control) const {
  const FakeControlState* state = find(control);
  return state != nullptr ? state->value : 0;
}

void FakeWindowSystem::set_value(Control control, int value) {
  // With a range of 1 to 10, a spin box given 15 stores 10. A combo box with three items takes 0
  // to 2, and given 3 it stores -1, for nothing chosen. Other kinds keep the value as it is.
  const ControlSpec* control_row = find_control_spec(control);
  // As the widgets have it: a spin box keeps to its range, a combo box to its items.
  if (control_row != nullptr && control_row->kind == ControlKind::SpinBox)
    value = std::clamp(value, control_row->low, control_row->high);
  if (control_row != nullptr && control_row->kind == ControlKind::ComboBox &&
      (value < 0 || static_cast<std::size_t>(value) >= control_row->choices.size()))
    value = -1;
  set_field("value", control, &FakeControlState::value, value);
}

void FakeWindowSystem::set_read_only(Control control, bool read_only) {
  set_field("read_only", control, &FakeControlState::read_only, read_only);
}

// --- list view ---

bool FakeWindowSystem::FakeSongListView::exists() const { return owner_.is_result_list(main_window::result_list); }

void FakeWindowSystem::FakeSongListView::show_list(const SongList* list) {
  // Only the pointer is kept, so the list must outlive its use here and later changes to it must
  // be announced through the calls below. shown is the number of rows the view knows about.
  songs = list;
  shown = list == nullptr ? 0 : list->size();
  selection = -1;
}

void FakeWindowSystem::FakeSongListView::show_appended(std::size_t first, std::size_t count) {
  // New rows must begin right where the shown ones end. With 5 shown and 8 in the list, first 5
  // and count 3 gives 8; first 6 counts as out of step, and the view then takes over the list's
  // size.
  if (songs == nullptr || first != shown || first + count > songs->size()) {
    ++out_of_step;
    shown = songs == nullptr ? 0 : songs->size();
    return;
  }
  shown = first + count;
}

void FakeWindowSystem::FakeSongListView::show_inserted(const std::vector<std::size_t>& rows) {
  // The list must already hold the new songs, and the rows given must account for the whole
  // difference in size.
  if (songs == nullptr || shown + rows.size() != songs->size()) {
    ++out_of_step;
    shown = songs == nullptr ? 0 : songs->size();
    return;
  }
  // Rows are positions in the grown list and must come in ascending order. With row 2 selected and
  // rows 0 and 3 inserted, the first moves the selection to 3 and the second to 4.
  shown += rows.size();
  // The selection follows its song down.
  for (const std::size_t row : rows)
    if (selection >= 0 && row <= static_cast<std::size_t>(selection)) ++selection;
}

void FakeWindowSystem::FakeSongListView::show_cleared() {
  owner_.log("delete_all", main_window::result_list);
  // The list is to be emptied before this call. If songs remain, that counts as out of step and
  // they are shown again.
  if (songs != nullptr && !songs->empty()) ++out_of_step;
  shown = songs == nullptr ? 0 : songs->size();
  selection = -1;
}

int FakeWindowSystem::FakeSongListView::selected_row() const { return exists() ? selection : -1; }

std::vector<std::size_t> FakeWindowSystem::FakeSongListView::selected_rows() const {
  std::vector<std::size_t> rows;
  if (!exists()) return rows;
  // Joins the current row with the others and returns them sorted, each once, without rows that
  // are not shown. Current row 4 with 4, 2 and 9 in a list of 6 gives 2 and 4.
  if (selection >= 0) rows.push_back(static_cast<std::size_t>(selection));
  rows.insert(rows.end(), more_selected.begin(), more_selected.end());
  std::erase_if(rows, [this](std::size_t row) { return row >= shown; });
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

void FakeWindowSystem::FakeSongListView::select_row(int row) {
  owner_.log("select", main_window::result_list);
  // A row outside the list leaves the selection as it was.
  if (exists() && row >= 0 && static_cast<std::size_t>(row) < shown) selection = row;
}

// --- everything else ---

void FakeWindowSystem::FakeDialogs::message_box(const Text& text, std::function<void()> on_closed) {
  owner_.message_boxes_.push_back(text);
  // The hook runs inside the caller, while on_closed may run only later.
  if (owner_.on_message_box) owner_.on_message_box(text);
  if (!on_closed) return;
  // Put at the front so that it runs ahead of continuations already waiting. Asked for within a
  // handler, it still waits until that handler has returned.
  owner_.continuations_.insert(owner_.continuations_.begin(), std::move(on_closed));
  owner_.run_continuations();
}

// A menu or a question is answered at once from the queued answers; what
// follows it runs as a box's continuation does.
void FakeWindowSystem::FakeDialogs::choose(const std::vector<Text>& items, std::function<void(int)> on_chosen) {
  owner_.menus_.push_back(items);
  // -1 stands for a menu closed without a choice, which is what an empty queue of answers gives.
  // The answer is used up even if there is no callback, and it is not checked against the items.
  int chosen = -1;
  if (!owner_.choices.empty()) {
    chosen = owner_.choices.front();
    owner_.choices.erase(owner_.choices.begin());
  }
  if (!on_chosen) return;
  owner_.continuations_.insert(owner_.continuations_.begin(),
                               [on_chosen = std::move(on_chosen), chosen] { on_chosen(chosen); });
  owner_.run_continuations();
}

void FakeWindowSystem::FakeDialogs::choose_in_menu(const std::vector<MenuEntry>& entries,
                                                   std::function<void(MenuPick)> on_chosen) {
  std::vector<Text> texts;
  for (const MenuEntry& entry : entries) texts.push_back(entry.text);
  owner_.menus_.push_back(texts);
  // Takes one queued answer for the entry and, only if that entry has a submenu, a second one for
  // the item. Queued answers 1 and 0 pick item 0 under entry 1; if entry 1 has no submenu, the 0
  // stays for the next question.
  const auto take = [this] {
    if (owner_.choices.empty()) return -1;
    const int chosen = owner_.choices.front();
    owner_.choices.erase(owner_.choices.begin());
    return chosen;
  };
  MenuPick pick{take(), -1};
  // An answer outside the menu, -1 included, becomes a default MenuPick, and so does one outside
  // the submenu below.
  if (pick.entry < 0 || static_cast<std::size_t>(pick.entry) >= entries.size()) {
    pick = MenuPick{};
  } else if (const std::vector<Text>& submenu = entries[static_cast<std::size_t>(pick.entry)].submenu;
             !submenu.empty()) {
    // The submenu is recorded as a menu of its own, after the one that led to it.
    owner_.menus_.push_back(submenu);
    pick.item = take();
    if (pick.item < 0 || static_cast<std::size_t>(pick.item) >= submenu.size()) pick = MenuPick{};
  }
  if (!on_chosen) return;
  owner_.continuations_.insert(owner_.continuations_.begin(),
                               [on_chosen = std::move(on_chosen), pick] { on_chosen(pick); });
  owner_.run_continuations();
}

void FakeWindowSystem::FakeDialogs::ask_text(const Text&, const Text&, const Text&,
                                             std::function<void(std::optional<Text>)> on_answer) {
  // Stays empty when no text is queued, as if the dialog had been cancelled. An empty text in the
  // queue is still an answer.
  std::optional<Text> answer;
  if (!owner_.texts.empty()) {
    answer = owner_.texts.front();
    owner_.texts.erase(owner_.texts.begin());
  }
  if (!on_answer) return;
  owner_.continuations_.insert(owner_.continuations_.begin(),
                               [on_answer = std::move(on_answer), answer] { on_answer(answer); });
  owner_.run_continuations();
}

void FakeWindowSystem::FakeDialogs::ask_file(bool, const Text&,
                                             std::function<void(std::optional<std::string>)> on_answer) {
  // One queued path answers one question; with none queued, the caller hears that no file was
  // chosen.
  std::optional<std::string> answer;
  if (!owner_.files.empty()) {
    answer = owner_.files.front();
    owner_.files.erase(owner_.files.begin());
  }
  if (!on_answer) return;
  owner_.continuations_.insert(owner_.continuations_.begin(),
                               [on_answer = std::move(on_answer), answer] { on_answer(answer); });
  owner_.run_continuations();
}

void FakeWindowSystem::FakeDialogs::ask_number(const Text&, const Text&, int, int minimum, int maximum,
                                               std::function<void(std::optional<int>)> on_answer) {
  std::optional<int> answer;
  if (!owner_.numbers.empty()) {
    answer = owner_.numbers.front();
    owner_.numbers.erase(owner_.numbers.begin());
  }
  // The answer is used up all the same: with bounds 1 to 60, a queued 90 reaches the caller as no
  // answer.
  if (answer && (*answer < minimum || *answer > maximum)) answer.reset();  // the dialog's own bounds
  if (!on_answer) return;
  owner_.continuations_.insert(owner_.continuations_.begin(),
                               [on_answer = std::move(on_answer), answer] { on_answer(answer); });
  owner_.run_continuations();
}

void FakeWindowSystem::FakePlayerStrip::play(const Song& song, int serial) {
  // Logged before the strip is looked up, so an attempt without a loaded main window shows in the
  // log but adds no track.
  owner_.log("player_play", main_window::player_strip);
  FakeControlState* state = owner_.find(main_window::player_strip);
  if (state == nullptr) return;
  state->player_url = song.url;
  owner_.player_.tracks.push_back(FakeTrack{song, serial});
  // A URL prepared earlier no longer counts once a new track has started.
  owner_.player_.prepared_url.clear();
}

void FakeWindowSystem::FakePlayerStrip::cue(const Song& song, int serial, std::int64_t position_ms) {
  owner_.log("player_cue", main_window::player_strip);
  FakeControlState* state = owner_.find(main_window::player_strip);
  if (state == nullptr) return;
  state->player_url = song.url;
  // Goes into the same history as played tracks, so player_event() uses its serial too; the
  // position and the log entry tell a cue from a play.
  owner_.player_.tracks.push_back(FakeTrack{song, serial, position_ms});
  owner_.player_.prepared_url.clear();
}

void FakeWindowSystem::FakePlayerStrip::toggle_pause() {
  // Only counted: the fake keeps no playing or paused state.
  if (owner_.find(main_window::player_strip) != nullptr) owner_.player_.pause_toggles += 1;
}

void FakeWindowSystem::FakePlayerStrip::pause() {
  if (owner_.find(main_window::player_strip) != nullptr) owner_.player_.pauses += 1;
}

void FakeWindowSystem::FakePlayerStrip::show_sleep_timer(const Text& left) {
  owner_.log("sleep_timer", main_window::player_strip);
  if (owner_.find(main_window::player_strip) != nullptr) owner_.player_.sleep_timer = left;
}

void FakeWindowSystem::FakePlayerStrip::show_neighbours(bool has_previous, bool has_next) {
  // Without the strip both flags keep their last values.
  if (owner_.find(main_window::player_strip) == nullptr) return;
  owner_.player_.has_previous = has_previous;
  owner_.player_.has_next = has_next;
}

void FakeWindowSystem::FakeBackground::run(Work work) {
  // Held work waits for finish_background() or finish_background_at(). Otherwise it runs at once
  // on the calling thread, even inside a handler, but the continuation it returns joins the back
  // of the queue and waits for that handler to end.
  if (owner_.hold_background_) {
    owner_.held_.push_back(std::move(work));
    return;
  }
  owner_.continuations_.push_back(work());
  owner_.run_continuations();
}

}  // namespace lirova::ui
