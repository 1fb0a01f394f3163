// The window system over Qt Widgets.
//
// Events reach the sink one at a time. An event that arises while a handler
// runs (a focus change, a click, a clock tick) waits in a queue and is
// delivered after the running handler returns; queued clock ticks of one
// timer collapse into one. A message box is not waited for inside a handler:
// it opens and the handler returns; events then wait until the box is closed
// and its continuation has run, the clock's ticks alone going on behind it.
// Created and AboutToBeDestroyed are the exception: they belong to
// load_window and destroy_window and are delivered inside the call, also
// from a running handler. Events of a window that is gone by the time their
// turn comes are dropped.
//
// Background work runs on a thread of its own per call; its continuation
// comes back through the Qt event queue and then waits its turn like an
// event. When the window system ends it waits a moment for work still
// running (its owner has cancelled it by then) and lets go of the rest: such
// work runs on without touching the window system, and its continuation is
// dropped. An exception out of work is caught on its thread and the
// continuation dropped.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class QFileDialog;
class QInputDialog;
class QMessageBox;
class QMenu;
#include <atomic>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "music/remembered_state.h"
#include "music/settings.h"
#include "ui/control_tables.h"
#include "ui/qt/desktop_roles.h"
#include "ui/qt/views.h"
#include "ui/window_system.h"

namespace lirova::ui::qt {

class MediaEngine;
class PlayerStrip;
class ResultListView;

// Enter and Return are kEnterKey; other keys keep Qt's key code.
int key_code(int qt_key);

class QtWindowSystem final : public QObject, public WindowSystem {
 public:
  // on_main_window_destroyed runs once the main window has been destroyed;
  // by default it ends the application's event loop.
  explicit QtWindowSystem(Settings settings, std::function<void()> on_main_window_destroyed = {});
  ~QtWindowSystem() override;
  QtWindowSystem(const QtWindowSystem&) = delete;
  QtWindowSystem& operator=(const QtWindowSystem&) = delete;

  void set_event_sink(EventSink* sink) { sink_ = sink; }
  // The main window's player strip; null while the main window is not loaded.
  PlayerStrip* player_strip_widget() const;
  // What the main window's player strip plays with; null while the main
  // window is not loaded.
  MediaEngine* media_engine() const;
  // Runs handler like an event handler of the window logic: at once when
  // none runs, else after the one running. For calls from outside the
  // windows (the desktop's media controls, the library's writer); from
  // another thread, the handler goes through the Qt event queue first.
  void run_in_turn(std::function<void()> handler);
  // Brings the window on top (the main window, or the one that took its
  // place) forward, restored if minimised.
  void raise_top_window();
  // The top-level widget of a loaded window; null when it is not loaded.
  QWidget* window_widget(WindowId window) const;
  // The widget or timer of a control; null when its window is not loaded.
  QObject* control_object(Control control) const;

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
  int screen_width() const override;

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
  LibraryView& library_view() override { return library_view_; }
  PlayerStripView& player_strip() override { return player_view_; }
  Dialogs& dialogs() override { return dialogs_; }
  Clipboard& clipboard() override { return clipboard_; }
  Browser& browser() override { return browser_; }
  const Clock& clock() const override { return clock_; }
  BackgroundTasks& background() override { return background_tasks_; }
  // Where the clock reads the time: the wall clock unless a test sets another,
  // so that it can make the time and shorten 时钟1 rather than wait seconds.
  void set_time_source(std::function<ClockReading()> source) { clock_.set_source(std::move(source)); }
  // The main window is made without being shown (a start to the tray).
  void set_main_starts_hidden(bool hidden) { main_starts_hidden_ = hidden; }
  // Where the main window opens: at this place while it suits a screen (else
  // centred at its designed size), maximised if it was.
  void set_main_window_place(const MainWindowPlace& place) { main_place_ = place; }
  // Called whenever the user moves, resizes, maximises or restores the main
  // window, with its place as it is to be remembered.
  void on_main_window_placed(std::function<void(const MainWindowPlace&)> placed) { main_placed_ = std::move(placed); }
  // Tests answer message boxes here instead of a person: the answerer runs
  // once the box shows.
  void set_message_box_answerer(std::function<void(QMessageBox&)> answerer) {
    message_box_answerer_ = std::move(answerer);
  }
  // ... and menus offered by dialogs().choose: the answerer runs once the menu is open
  // (it triggers an action and closes the menu, or only closes it).
  void set_menu_answerer(std::function<void(QMenu&)> answerer) { menu_answerer_ = std::move(answerer); }
  // ... and questions for a line of text.
  void set_text_question_answerer(std::function<void(QInputDialog&)> answerer) {
    text_question_answerer_ = std::move(answerer);
  }
  // ... and questions for a file.
  void set_file_question_answerer(std::function<void(QFileDialog&)> answerer) {
    file_question_answerer_ = std::move(answerer);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct LoadedWindow {
    QPointer<QWidget> widget;
    std::map<std::string, QPointer<QObject>, std::less<>> controls;
    bool closing = false;
  };
  // A window (no control name) or a control whose input events are watched.
  struct Hook {
    WindowId window;
    QWidget* top_level;  // identifies this load of the window
    std::string control;
    EventSet events;  // of the control
  };
  // The main window's result list, whichever load of the window shows it.
  class ResultListRole final : public SongListView {
   public:
    explicit ResultListRole(const QtWindowSystem& owner) : owner_(owner) {}
    void show_list(const SongList* songs) override;
    void show_appended(std::size_t first, std::size_t count) override;
    void show_inserted(const std::vector<std::size_t>& rows) override;
    void show_cleared() override;
    int selected_row() const override;
    std::vector<std::size_t> selected_rows() const override;
    void select_row(int row) override;
    // A new load of the main window renders the list too.
    void window_loaded();

   private:
    ResultListView* view() const;
    const QtWindowSystem& owner_;
    const SongList* songs_ = nullptr;
  };
  // The main window's "我的" view: its side list and its table.
  class LibraryViewRole final : public LibraryView {
   public:
    explicit LibraryViewRole(const QtWindowSystem& owner) : owner_(owner) {}
    void show_entries(const std::vector<Text>& names, int chosen) override;
    int chosen_entry() const override;
    void show_rows(std::size_t count, SongAt song_at) override;
    void show_rows_again(std::size_t count, SongAt song_at, const TablePlace& place) override;
    TablePlace place() const override;
    void set_rows_movable(bool movable) override;
    std::vector<std::size_t> selected_rows() const override;
    void select_rows(const std::vector<std::size_t>& rows) override;

   private:
    const QtWindowSystem& owner_;
  };
  class DialogsRole final : public Dialogs {
   public:
    explicit DialogsRole(QtWindowSystem& owner) : owner_(owner) {}
    void message_box(const Text& text, std::function<void()> on_closed) override {
      owner_.open_message_box(text, std::move(on_closed));
    }
    void choose(const std::vector<Text>& items, std::function<void(int)> on_chosen) override {
      owner_.open_menu(items, std::move(on_chosen));
    }
    void choose_in_menu(const std::vector<MenuEntry>& entries, std::function<void(MenuPick)> on_chosen) override {
      owner_.open_nested_menu(entries, std::move(on_chosen));
    }
    void ask_text(const Text& title, const Text& label, const Text& value,
                  std::function<void(std::optional<Text>)> on_answer) override {
      owner_.open_text_question(title, label, value, std::move(on_answer));
    }
    void ask_file(bool save, const Text& title, std::function<void(std::optional<std::string>)> on_answer) override {
      owner_.open_file_question(save, title, std::move(on_answer));
    }
    void ask_number(const Text& title, const Text& label, int value, int minimum, int maximum,
                    std::function<void(std::optional<int>)> on_answer) override {
      owner_.open_number_question(title, label, NumberRange{value, minimum, maximum}, std::move(on_answer));
    }

   private:
    QtWindowSystem& owner_;
  };
  class BackgroundRole final : public BackgroundTasks {
   public:
    explicit BackgroundRole(QtWindowSystem& owner) : owner_(owner) {}
    void run(Work work) override { owner_.run_in_background(std::move(work)); }

   private:
    QtWindowSystem& owner_;
  };
  struct PendingEvent {
    EventKind kind;
    WindowId window;
    const QWidget* top_level;
    std::string control;
    int key = 0;
    int serial = 0;
    int row = 0;
  };

  void place_new_window(WindowId window, QWidget& widget) const;
  void hook_controls(WindowId window, const BuiltWindow& built, LoadedWindow& loaded);
  void unhook(WindowId window);
  void add_window_keys(WindowId window, QWidget& top_level);
  void hook_player(QWidget& top_level);
  QWidget* control_widget(Control control) const;
  QWidget* top_visible_window() const;

  // Events from outside: delivered now, or queued while a handler runs.
  void post(PendingEvent event);
  void post_task(std::function<void()> task);
  // A piece of the window logic (a continuation, a call from the desktop's
  // media controls): runs like an event handler.
  void post_handler(std::function<void()> handler);
  // Delivers at once, whatever runs; for Created and AboutToBeDestroyed.
  void deliver(const PendingEvent& event);
  void drain();
  void open_message_box(const Text& text, std::function<void()> on_closed);
  void open_menu(const std::vector<Text>& items, std::function<void(int)> on_chosen);
  void open_nested_menu(const std::vector<MenuEntry>& entries, std::function<void(MenuPick)> on_chosen);
  void open_file_question(bool save, const Text& title, std::function<void(std::optional<std::string>)> on_answer);
  void open_text_question(const Text& title, const Text& label, const Text& value,
                          std::function<void(std::optional<Text>)> on_answer);
  struct NumberRange {
    int value;
    int minimum;
    int maximum;
  };
  void open_number_question(const Text& title, const Text& label, NumberRange range,
                            std::function<void(std::optional<int>)> on_answer);
  // A box, menu or question is open: events wait until it is gone.
  void dialog_opened(QWidget* dialog);
  // It is gone: continuation runs before the events that waited for it.
  void dialog_closed(const QWidget* dialog, std::function<void()> continuation);
  void run_in_background(BackgroundTasks::Work work);

  Settings settings_;
  std::function<void()> on_main_window_destroyed_;
  EventSink* sink_ = nullptr;
  std::map<WindowId, LoadedWindow> windows_;
  std::vector<WindowId> load_order_;
  std::unordered_map<const QObject*, Hook> hooks_;
  std::vector<QPointer<QWidget>> dying_;
  ResultListRole result_list_{*this};
  LibraryViewRole library_view_{*this};
  StripPlayerView player_view_{[this] { return player_strip_widget(); }};
  DialogsRole dialogs_{*this};
  QtClipboard clipboard_;
  QtBrowser browser_;
  QtClock clock_;
  BackgroundRole background_tasks_{*this};

  // What the window system shares with its workers, which may outlive it.
  struct Background;
  std::shared_ptr<Background> background_;
  std::function<void(QMessageBox&)> message_box_answerer_;     // empty: a person answers
  std::function<void(QMenu&)> menu_answerer_;                  // empty: a person answers
  std::function<void(QInputDialog&)> text_question_answerer_;  // empty: a person answers
  std::function<void(QFileDialog&)> file_question_answerer_;   // empty: a person answers
  // Where a context menu was asked for, while its event is handled.
  std::optional<QPoint> menu_anchor_;
  bool main_starts_hidden_ = false;
  MainWindowPlace main_place_;
  std::function<void(const MainWindowPlace&)> main_placed_;
  void note_main_window_place(const QWidget& top);
  int handler_depth_ = 0;
  std::vector<QPointer<QWidget>> boxes_;  // open boxes, menus and questions; events wait while there is one
  std::deque<std::function<void()>> queue_;
  std::set<std::pair<const QWidget*, std::string>> queued_ticks_;
};

}  // namespace lirova::ui::qt
