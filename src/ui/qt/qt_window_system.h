// The window system over Qt Widgets.
//
// Events reach the sink one at a time. An event that arises while a handler
// runs (a focus change or a clock tick while a message box is open, a click
// handled by a nested event loop, a run_later callback) waits in a queue and
// is delivered after the running handler returns; queued clock ticks of one
// timer collapse into one. Clock ticks are the one kind that does not wait
// for a handler that only waits for its message box to be closed: the clock
// goes on. Created and AboutToBeDestroyed are the exception:
// they belong to load_window and destroy_window and are delivered inside the
// call, also from a running handler. Events of a window that is gone by the
// time their turn comes are dropped.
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

class QMessageBox;
#include <atomic>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "music/settings.h"
#include "ui/control_tables.h"
#include "ui/qt/views.h"
#include "ui/window_system.h"

namespace lirova::ui::qt {

class MediaEngine;
class PlayerStrip;
class ResultListView;

// Qt numbers the weekdays 1 = Monday ... 7 = Sunday; the clock gives 1 = Sunday.
int sunday_first_weekday(int qt_day_of_week);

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
  PlayerStrip* player_strip() const;
  // What the main window's player strip plays with; null while the main
  // window is not loaded.
  MediaEngine* media_engine() const;
  // Runs handler like an event handler of the window logic: at once when
  // none runs, else after the one running. For calls from outside the
  // windows (the desktop's media controls).
  void run_in_turn(std::function<void()> handler) { post_handler(std::move(handler)); }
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
  void set_control_height(Control control, int height) override;
  void set_visible(Control control, bool visible) override;
  bool is_visible(Control control) const override;
  void set_enabled(Control control, bool enabled) override;
  void set_focus(Control control) override;
  void select_all_text(Control edit_box) override;
  Text text(Control control) const override;
  void set_text(Control control, const Text& text) override;
  void set_text_colour(Control control, Rgb colour) override;
  void set_line_colour(Control control, Rgb colour) override;
  void set_tab_style(Control control, int style) override;
  void set_tab_colour(Control control, Rgb colour) override;

  SongListView& result_list() override { return result_list_; }

  void message_box(const Text& text) override;
  void set_clipboard(const Text& text) override;
  void player_play(Control player, const Song& song, int serial) override;
  void player_toggle_pause(Control player) override;
  PlayMode player_mode(Control player) const override;
  void player_set_neighbours(Control player, bool has_previous, bool has_next) override;
  Text player_error(Control player) const override;
  void open_in_browser(const Text& url) override;
  void run_later(int ms, std::function<void()> callback) override;
  void run_in_background(BackgroundWork work) override;
  ClockReading clock() const override;
  // Where clock() reads the time: the wall clock unless a test sets another,
  // so that it can make the time and shorten 时钟1 rather than wait seconds.
  void set_time_source(std::function<ClockReading()> source) { time_source_ = std::move(source); }
  // Tests answer message boxes here instead of a person: the answerer runs
  // inside the box's own event loop, once the box shows.
  void set_message_box_answerer(std::function<void(QMessageBox&)> answerer) {
    message_box_answerer_ = std::move(answerer);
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
    void show_cleared() override;
    int selected_row() const override;
    void select_row(int row) override;
    // A new load of the main window renders the list too.
    void window_loaded();

   private:
    ResultListView* view() const;
    const QtWindowSystem& owner_;
    const SongList* songs_ = nullptr;
  };
  struct PendingEvent {
    EventKind kind;
    WindowId window;
    const QWidget* top_level;
    std::string control;
    int key = 0;
    int serial = 0;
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
  // A piece of the window logic (a continuation, a run_later callback): runs
  // like an event handler.
  void post_handler(std::function<void()> handler);
  // Delivers at once, whatever runs; for Created and AboutToBeDestroyed.
  void deliver(const PendingEvent& event);
  void drain();

  Settings settings_;
  std::function<void()> on_main_window_destroyed_;
  EventSink* sink_ = nullptr;
  std::map<WindowId, LoadedWindow> windows_;
  std::vector<WindowId> load_order_;
  std::unordered_map<const QObject*, Hook> hooks_;
  std::vector<QPointer<QWidget>> dying_;
  ResultListRole result_list_{*this};

  // What the window system shares with its workers, which may outlive it.
  struct Background;
  std::shared_ptr<Background> background_;
  std::function<ClockReading()> time_source_;               // empty: the wall clock
  std::function<void(QMessageBox&)> message_box_answerer_;  // empty: a person answers
  int handler_depth_ = 0;
  int handlers_running_ = 0;  // handlers of the sink now on the stack
  int boxes_open_ = 0;        // message boxes they show
  std::deque<std::function<void()>> queue_;
  std::set<std::pair<const QWidget*, std::string>> queued_ticks_;
};

}  // namespace lirova::ui::qt
