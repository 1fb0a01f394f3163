// An in-memory window system for tests: records everything the window logic
// does and lets a test drive events. Every window starts with the controls of
// its table (ui/control_tables.h) in their design state (texts, visibility,
// colours, tab looks), their boxes in window coordinates laid out by the
// rows' rules for the window's size (resize_window changes it).
//
// Behaviour worth knowing:
// - load_window builds the window's control state and sends Created before it
//   returns; destroy_window sends AboutToBeDestroyed (only when the window
//   exists) and then drops the window and its controls.
// - set_focus sends FocusOut to the control that had the focus and FocusIn to
//   the new one, synchronously, when the focus actually moves.
// - A message box records the text and calls on_message_box (if set) while
//   the box is "open"; the user closes it at once: its continuation runs as
//   soon as no event is being handled, before any background continuation.
// - Background work runs at once, on the calling thread, and its
//   continuation as soon as no event is being handled (right after the
//   handler that started it returns), as the real window system would once
//   the answer is in. With hold_background(true) the work waits instead until
//   the test calls finish_background(), so that a test can act while a
//   request is "in flight".
// - The result list renders the SongList the logic gave it (show_list) as far
//   as it was told of appends; rows() gives the cells a user would see, the
//   number column worked out from the row's place. A report out of step with
//   the list (an append that does not follow what is shown) is counted.
// - Operations on a control of a window that does not exist do nothing; reads
//   give empty values. Names that are not controls of their window are
//   collected in unknown_controls().
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "music/settings.h"
#include "search/search_request.h"
#include "text/text.h"
#include "ui/control_tables.h"
#include "ui/window_system.h"

namespace lirova::ui {

// A control name that owns its storage, comparable with Control.
struct ControlKey {
  WindowId window{};
  std::string name;

  ControlKey() = default;
  ControlKey(Control control) : window(control.window), name(control.name) {}  // implicit: compares with Control
  ControlKey(WindowId w, std::string n) : window(w), name(std::move(n)) {}
  friend auto operator<=>(const ControlKey&, const ControlKey&) = default;
  friend bool operator==(const ControlKey&, const ControlKey&) = default;
};

struct FakeControlState {
  Text text;
  bool visible = true;
  bool enabled = true;
  Rgb text_colour{0, 0, 0};
  Rgb line_colour{0, 0, 0};
  int tab_style = 0;
  Rgb tab_colour{255, 255, 255};
  int left = 0;  // in window coordinates
  int top = 0;
  int width = 0;
  int height = 0;
  int shortened_by = 0;    // as the logic asked
  Text player_url;         // media player controls only
  int value = 0;           // a combo box's item, a spin box's number, a check box's tick
  bool read_only = false;  // set_read_only
};

// A song handed to the player, with its serial.
struct FakeTrack : Song {
  int serial = 0;
  std::int64_t cued_at_ms = -1;  // where a cued song waits paused; -1 for one played
};

// The media player's state, as the window logic left it.
struct FakePlayer {
  std::vector<FakeTrack> tracks;  // every song handed over, in order
  int pause_toggles = 0;
  int pauses = 0;
  Text sleep_timer;                     // what the strip's timer shows; empty: hidden
  PlayMode mode = PlayMode::ListOrder;  // as if chosen on the strip
  bool has_previous = false;
  bool has_next = false;
  Text error;                    // what player_error gives
  std::int64_t position_ms = 0;  // where the song loaded is, as the test says
  // The song the strip was told comes next; empty: none.
  Text prepared_url;
};

struct FakeWindowState {
  bool exists = false;
  bool visible = false;
  bool enabled = false;
  bool minimised = false;
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// The cells of a result-list row: number, title, singer, address.
using FakeRow = std::array<Text, 4>;

// The "我的" view: what it was told, and the user's choices in it.
class FakeLibraryView final : public LibraryView {
 public:
  void show_entries(const std::vector<Text>& names, int chosen_entry) override {
    entries = names;
    chosen = chosen_entry;
  }
  int chosen_entry() const override { return chosen; }
  void show_rows(std::size_t count, SongAt read) override {
    rows = count;
    song_at = std::move(read);
    selection.clear();
    current.reset();
    top = 0;
  }
  void show_rows_again(std::size_t count, SongAt read, const TablePlace& place) override {
    rows = count;
    song_at = std::move(read);
    select_rows(place.selected_rows);
    current = place.current_row < count ? place.current_row : std::nullopt;
    top = place.top_row < count ? place.top_row : 0;
  }
  TablePlace place() const override { return TablePlace{top, current, selection}; }
  void set_rows_movable(bool can_move) override { movable = can_move; }
  std::vector<std::size_t> selected_rows() const override { return selection; }
  void select_rows(const std::vector<std::size_t>& chosen_rows) override {
    selection.clear();
    for (const std::size_t row : chosen_rows)
      if (row < rows) selection.push_back(row);
    std::sort(selection.begin(), selection.end());
    current = selection.empty() ? std::nullopt : std::optional<std::size_t>(selection.front());
  }
  // The titles of the rows, as the table would paint them.
  std::vector<Text> titles() const {
    std::vector<Text> shown;
    for (std::size_t row = 0; row < rows; ++row) {
      const Song* song = song_at ? song_at(row) : nullptr;
      shown.push_back(song == nullptr ? Text("?") : song->title);
    }
    return shown;
  }

  std::vector<Text> entries;
  int chosen = -1;
  std::size_t rows = 0;
  SongAt song_at;
  std::vector<std::size_t> selection;
  std::optional<std::size_t> current;
  std::size_t top = 0;  // the row at the top of the view
  bool movable = false;
};

class FakeWindowSystem : public WindowSystem {
 public:
  // settings supply the design texts that show settings values (the main
  // window's site line, the About window's contact line).
  explicit FakeWindowSystem(Settings settings = {});

  void set_sink(EventSink* sink) { sink_ = sink; }

  // --- driving events ---
  void fire(const Event& event);
  void click(Control control);
  void press(Control control);  // left button pressed on a label
  void double_click(Control control);
  void key(Control control, int key_code);
  // A key the window takes itself (Space, Escape, Ctrl+F).
  void window_key(WindowId window, int key_code);
  // A report or request of the main window's player about its latest track
  // (PlayerStarted, PlayerEnded, PlayerFailed, PlayerNext, PlayerPrevious).
  void player_event(EventKind kind);
  void tick(Control timer);
  void deactivate(WindowId window);
  void hold_background(bool hold) { hold_background_ = hold; }
  // Runs the held work in the order started, each followed by its
  // continuation, also work started meanwhile; returns how many ran.
  int finish_background();
  // Runs one held work, the index-th of those still held in the order
  // started, and its continuation: answers can then come in any order.
  void finish_background_at(std::size_t index);
  int held_background() const { return static_cast<int>(held_.size()); }

  // --- settable inputs ---
  void set_clock(Text display, int weekday) {
    clock_.reading = ClockReading{std::move(display), weekday, clock_.reading.steady_ms};
  }
  void set_steady_ms(std::int64_t ms) { clock_.reading.steady_ms = ms; }
  // The answers of choose and ask_number, taken in turn; with none queued,
  // a menu is dismissed (-1) and a question cancelled.
  std::vector<int> choices;
  std::vector<std::optional<int>> numbers;
  // The answers of choose_in_menu (an entry, then for one with a submenu an
  // item of it, both from choices) and of ask_text.
  std::vector<std::optional<Text>> texts;
  std::vector<std::optional<std::string>> files;  // the answers of ask_file
  void set_screen_width(int width) { screen_width_ = width; }
  // The user resizes a window (held at its smallest size; a window that is
  // not resizable keeps its size): its controls follow their rows.
  void resize_window(WindowId window, int width, int height);
  void set_selection(Control list, int row);
  // Several rows selected; the first is the current one.
  void set_selections(Control list, std::vector<std::size_t> rows);
  // The context menu asked for on a control.
  void context_menu(Control control);
  // Lists a song in the logic's list (the number cell is ignored) and shows
  // it, as if a search had listed it earlier.
  void add_row(SearchState& state, const FakeRow& row, Text lyrics = {});
  // When on, loading a window deactivates the window loaded last that still
  // exists (Deactivated after the new window's Created), as a desktop does.
  void set_deactivate_on_load(bool on) { deactivate_on_load_ = on; }
  std::function<void(const Text&)> on_message_box;

  // --- recorded state ---
  bool has_control(Control control) const;
  // The state of an existing control; a default state for any other.
  const FakeControlState& control(Control control) const;
  const FakeWindowState& window(WindowId window) const;
  std::vector<FakeRow> rows(Control list) const;
  // Reports to the result list that did not follow what it showed.
  int list_reports_out_of_step() const { return result_list_.out_of_step; }
  bool has_focus(Control control) const;
  const std::optional<ControlKey>& focused() const { return focus_; }
  const std::vector<ControlKey>& focus_history() const { return focus_history_; }
  const std::vector<Text>& message_boxes() const { return message_boxes_; }
  const Text& clipboard_text() const { return clipboard_.text; }
  // The items of each menu offered, in order.
  const std::vector<std::vector<Text>>& menus() const { return menus_; }
  FakePlayer& player() { return player_; }
  const FakePlayer& player() const { return player_; }
  const std::vector<Text>& browser_opens() const { return browser_.opens; }
  const std::vector<ControlKey>& unknown_controls() const { return unknown_controls_; }
  // Window operations in order, e.g. "load About", "disable Main", "hide Main",
  // "show Main", "enable Main", "destroy MenuPopup", "minimise Main",
  // "left Main 100", "top MenuPopup 80".
  const std::vector<std::string>& window_log() const { return window_log_; }
  // Control writes in order: "<op> <name>", e.g. "tab_style 网易", "tab_colour 网易",
  // "text 透明标签1", "delete_all 超级列表框1", "visible 超级按钮2", "focus 编辑框1".
  const std::vector<std::string>& control_log() const { return control_log_; }
  bool event_loop_ended() const { return event_loop_ended_; }

  // --- WindowSystem ---
  void load_window(WindowId window) override;
  void destroy_window(WindowId window) override;
  bool window_exists(WindowId window) const override;
  void set_window_visible(WindowId window, bool visible) override;
  void set_window_enabled(WindowId window, bool enabled) override;
  void minimise_window(WindowId window) override;
  int window_left(WindowId window) const override;
  int window_top(WindowId window) const override;
  int window_width(WindowId window) const override;
  void set_window_left(WindowId window, int left) override;
  void set_window_top(WindowId window, int top) override;
  int screen_width() const override { return screen_width_; }

  int control_left(Control control) const override;
  void shorten_control(Control control, int by) override;
  void set_visible(Control control, bool visible) override;
  void set_enabled(Control control, bool enabled) override;
  void set_focus(Control control) override;
  void select_all_text(Control edit_box) override;
  Text text(Control control) const override;
  void set_text(Control control, const Text& text) override;
  void set_text_colour(Control control, Rgb colour) override;
  void set_line_colour(Control control, Rgb colour) override;
  void set_tab_style(Control control, int style) override;
  void set_tab_colour(Control control, Rgb colour) override;
  int value(Control control) const override;
  void set_value(Control control, int value) override;
  void set_read_only(Control control, bool read_only) override;

  SongListView& result_list() override { return result_list_; }
  LibraryView& library_view() override { return library_; }
  FakeLibraryView& library() { return library_; }
  PlayerStripView& player_strip() override { return player_strip_; }
  Dialogs& dialogs() override { return dialogs_; }
  Clipboard& clipboard() override { return clipboard_; }
  Browser& browser() override { return browser_; }
  const Clock& clock() const override { return clock_; }
  BackgroundTasks& background() override { return background_; }

 private:
  class FakeSongListView final : public SongListView {
   public:
    explicit FakeSongListView(FakeWindowSystem& owner) : owner_(owner) {}
    void show_list(const SongList* songs) override;
    void show_appended(std::size_t first, std::size_t count) override;
    void show_inserted(const std::vector<std::size_t>& rows) override;
    void show_cleared() override;
    int selected_row() const override;
    std::vector<std::size_t> selected_rows() const override;
    void select_row(int row) override;

    const SongList* songs = nullptr;
    std::size_t shown = 0;
    int selection = -1;
    std::vector<std::size_t> more_selected;  // besides selection
    int out_of_step = 0;

   private:
    bool exists() const;
    FakeWindowSystem& owner_;
  };

  class FakePlayerStrip final : public PlayerStripView {
   public:
    explicit FakePlayerStrip(FakeWindowSystem& owner) : owner_(owner) {}
    void play(const Song& song, int serial) override;
    void cue(const Song& song, int serial, std::int64_t position_ms) override;
    std::int64_t position_ms() const override { return owner_.player_.position_ms; }
    void toggle_pause() override;
    void pause() override;
    void show_sleep_timer(const Text& left) override;
    PlayMode mode() const override { return owner_.player_.mode; }
    void show_neighbours(bool has_previous, bool has_next) override;
    Text error() const override { return owner_.player_.error; }
    void prepare_next(const Song* song) override { owner_.player_.prepared_url = song != nullptr ? song->url : Text(); }

   private:
    FakeWindowSystem& owner_;
  };
  class FakeDialogs final : public Dialogs {
   public:
    explicit FakeDialogs(FakeWindowSystem& owner) : owner_(owner) {}
    void message_box(const Text& text, std::function<void()> on_closed) override;
    void choose(const std::vector<Text>& items, std::function<void(int)> on_chosen) override;
    void choose_in_menu(const std::vector<MenuEntry>& entries, std::function<void(MenuPick)> on_chosen) override;
    void ask_text(const Text& title, const Text& label, const Text& value,
                  std::function<void(std::optional<Text>)> on_answer) override;
    void ask_file(bool save, const Text& title, std::function<void(std::optional<std::string>)> on_answer) override;
    void ask_number(const Text& title, const Text& label, int value, int minimum, int maximum,
                    std::function<void(std::optional<int>)> on_answer) override;

   private:
    FakeWindowSystem& owner_;
  };
  struct FakeClipboard final : Clipboard {
    void set_text(const Text& written) override { text = written; }
    Text text;
  };
  struct FakeBrowser final : Browser {
    void open(const Text& url) override { opens.push_back(url); }
    std::vector<Text> opens;
  };
  struct FakeClock final : Clock {
    ClockReading now() const override { return reading; }
    ClockReading reading{"2024-01-07 12:00:00", 1};
  };
  class FakeBackground final : public BackgroundTasks {
   public:
    explicit FakeBackground(FakeWindowSystem& owner) : owner_(owner) {}
    void run(Work work) override;

   private:
    FakeWindowSystem& owner_;
  };

  FakeControlState* find(Control control);
  const FakeControlState* find(Control control) const;
  bool is_result_list(Control list) const;
  void log(const char* op, Control control);
  // Logs op and sets one field of the control's state, when it has one.
  template <typename T, typename V>
  void set_field(const char* op, Control control, T FakeControlState::*field, V&& value) {
    log(op, control);
    if (FakeControlState* state = find(control)) state->*field = std::forward<V>(value);
  }
  void send(const Event& event);
  void lay_out(WindowId window);

  Settings settings_;
  EventSink* sink_ = nullptr;
  std::map<WindowId, FakeWindowState> windows_;
  std::map<ControlKey, FakeControlState> controls_;
  FakeSongListView result_list_{*this};
  FakeLibraryView library_;
  std::optional<ControlKey> focus_;
  std::vector<ControlKey> focus_history_;
  std::vector<Text> message_boxes_;
  std::vector<std::vector<Text>> menus_;
  FakePlayer player_;
  FakePlayerStrip player_strip_{*this};
  FakeDialogs dialogs_{*this};
  FakeClipboard clipboard_;
  FakeBrowser browser_;
  FakeClock clock_;
  FakeBackground background_{*this};
  std::vector<ControlKey> unknown_controls_;
  std::vector<std::string> window_log_;
  std::vector<std::string> control_log_;
  int screen_width_ = 1920;
  bool deactivate_on_load_ = false;
  std::optional<WindowId> last_loaded_;
  bool event_loop_ended_ = false;
  int handler_depth_ = 0;
  bool hold_background_ = false;
  std::vector<BackgroundTasks::Work> held_;
  std::vector<std::function<void()>> continuations_;
  void run_continuations();
};

}  // namespace lirova::ui
