/*
 * Carries out requests on windows, controls, lists and dialogs with Qt widgets, and turns Qt's
 * signals and filtered events into events for one sink. Loading a window builds it, records its
 * controls by name and connects them. Most of what they report becomes a task in one queue, which
 * drain() empties only while no handler runs and no box is open; finished background work joins
 * the same queue. Created and AboutToBeDestroyed go to the sink at once, as do timer ticks behind
 * an open box. A request for a window or control that is not there does nothing or returns a
 * neutral value.
 */
#include "ui/qt/qt_window_system.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <utility>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTextEdit>
#include <QThread>
#include <QTimer>

#include "ui/controls.h"
#include "ui/qt/accessibility.h"
#include "ui/qt/main_window_extras.h"
#include "ui/qt/plain_text.h"
#include "ui/qt/player_strip.h"
#include "ui/qt/qt_text.h"
#include "ui/qt/result_list.h"
#include "ui/qt/views.h"
#include "ui/qt/theme_paint.h"
#include "ui/qt/widgets.h"
#include "ui/window_place.h"

namespace lirova::ui::qt {

namespace {

QColor to_qcolor(Rgb colour) { return QColor(colour.red, colour.green, colour.blue); }

// Keeps the depth of running handlers right on every way out.
class HandlerScope {
 public:
  // The counter is held by reference and must outlive the scope. Scopes nest: while drain() runs a
  // task that delivers an event, the depth is 2.
  explicit HandlerScope(int& depth) : depth_(depth) { ++depth_; }
  ~HandlerScope() { --depth_; }
  // A copy would lower the depth a second time for a single raise, and drain() would then start
  // tasks inside a running handler.
  HandlerScope(const HandlerScope&) = delete;
  HandlerScope& operator=(const HandlerScope&) = delete;

 private:
  int& depth_;
};

}  // namespace

// Held through a shared pointer by the window system and by every worker thread, so a worker that
// outlasts the window system still has a mutex to lock. The mutex guards owner and running.
struct QtWindowSystem::Background {
  std::mutex mutex;
  // Signalled by each worker as it finishes; the destructor waits on it.
  std::condition_variable idle;
  QtWindowSystem* owner = nullptr;  // null once the window system is going
  // Counted up before a worker's thread is started, so 0 means that none is on its way either.
  int running = 0;
};

namespace {

// How long the window system, as it ends, waits for work still running.
// Cancelled work ends within milliseconds; this only bounds work that cannot.
constexpr std::chrono::milliseconds kWorkEndWait{500};

}  // namespace

// The main Return key and the keypad's Enter become one code; any other key keeps Qt's own number.
int key_code(int qt_key) { return qt_key == Qt::Key_Return || qt_key == Qt::Key_Enter ? kEnterKey : qt_key; }

QtWindowSystem::QtWindowSystem(Settings settings, std::function<void()> on_main_window_destroyed)
    : settings_(std::move(settings)),
      on_main_window_destroyed_(std::move(on_main_window_destroyed)),
      background_(std::make_shared<Background>()) {
  background_->owner = this;
  // With a fallback in place, destroy_window() can call this without testing it.
  if (!on_main_window_destroyed_) on_main_window_destroyed_ = [] { QCoreApplication::exit(0); };
  // The application ends with the main window, not with the last visible one:
  // the main window is hidden while the About window is open.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  // Set before any window is built, so that widgets take it up as they are made.
  QApplication::setFont(ui_font(12));
  show_theme(shown_theme());
  install_accessibility();
}

QtWindowSystem::~QtWindowSystem() {
  // Work still running was cancelled by its owner and ends soon; work that
  // cannot be cancelled is not waited for. Continuations already posted are
  // dropped with this object's posted events; none is posted after this.
  {
    // Waiting releases the lock, so workers can get in to report their end. Clearing owner under
    // the same lock leaves a worker two cases: it has posted its continuation before, or it finds
    // null and posts nothing.
    std::unique_lock<std::mutex> lock(background_->mutex);
    background_->idle.wait_for(lock, kWorkEndWait, [this] { return background_->running == 0; });
    background_->owner = nullptr;
  }
  // Windows still open end without handlers.
  sink_ = nullptr;
  // The queued tasks capture this object, so they are dropped without being run.
  queue_.clear();
  // Boxes still open go without their continuations; one without a parent
  // window is this object's to delete.
  for (const QPointer<QWidget>& box : std::exchange(boxes_, {})) {
    // A box that was a child of a window goes with that window, which leaves its pointer null.
    if (box.isNull()) continue;
    // Deleting a box emits destroyed, which would run its close step and drain the queue in the
    // middle of this destructor; hence the connection goes first.
    QObject::disconnect(box.data(), nullptr, this, nullptr);
    delete box.data();
  }
  // Deleting the windows below still sends events to their widgets. With the filters off, none of
  // them comes back to this half-ended object.
  for (const auto& [object, hook] : hooks_) const_cast<QObject*>(object)->removeEventFilter(this);
  hooks_.clear();
  for (auto& [id, loaded] : windows_) delete loaded.widget.data();
  // These were handed to deleteLater(), but the event loop may not run again. A pointer is null
  // where the deletion has already happened, and deleting null does nothing.
  for (const QPointer<QWidget>& widget : dying_) delete widget.data();
}

// Null both for a window that was never loaded and for one whose widget has been deleted behind
// the map's back.
QWidget* QtWindowSystem::window_widget(WindowId window) const {
  const auto found = windows_.find(window);
  return found == windows_.end() ? nullptr : found->second.widget.data();
}

// Finds the control by its window and then by its name. The stored pointers turn null when their
// object dies, so callers need only test the result, or the cast of it, for null.
QObject* QtWindowSystem::control_object(Control control) const {
  const auto window = windows_.find(control.window);
  if (window == windows_.end()) return nullptr;
  const auto found = window->second.controls.find(control.name);
  return found == window->second.controls.end() ? nullptr : found->second.data();
}

// Null also for a control that is no widget, such as a timer.
QWidget* QtWindowSystem::control_widget(Control control) const {
  return qobject_cast<QWidget*>(control_object(control));
}

// --- windows ---

void QtWindowSystem::place_new_window(WindowId window, QWidget& widget) const {
  // The window ends in one of three places: where its design put it, where the main window was
  // last time, or centred and then pushed back onto the primary screen.
  const Placement placement = window_spec(window).placement;
  if (placement == Placement::AsDesigned) return;
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  if (window == WindowId::Main) {
    // The available areas leave out task bars and docks, so the remembered place is measured
    // against space a window can really use.
    std::vector<ScreenArea> screens;
    for (const QScreen* each : QGuiApplication::screens()) {
      const QRect area = each->availableGeometry();
      screens.push_back({area.x(), area.y(), area.width(), area.height()});
    }
    const WindowSpec& design = window_spec(window);
    // When the remembered place is refused, nothing returns here and the main window is centred
    // like the others.
    if (fits_a_screen(main_place_, screens, design.drag_strip_height)) {
      const WindowSize size = allowed_size(design, main_place_.width, main_place_.height);
      widget.setGeometry(main_place_.left, main_place_.top, size.width, size.height);
      return;
    }
  }
  QRect around = screen->availableGeometry();
  if (placement == Placement::OverMainWindow) {
    // Without a main window the box stays centred on the screen.
    if (const QWidget* main = window_widget(WindowId::Main)) around = main->frameGeometry();
  }
  QRect frame(QPoint(0, 0), widget.size());
  frame.moveCenter(around.center());
  const QRect screen_area = screen->availableGeometry();
  // QRect's right() is the last column inside, hence the + 1: on a screen from 0 to 1919, a window
  // 248 wide may start at 1672 at most. For a window wider than the screen the upper bound would
  // fall below the lower one, which std::clamp does not allow; std::max then pins it to the left
  // edge.
  frame.moveLeft(std::clamp(frame.left(), screen_area.left(),
                            std::max(screen_area.left(), screen_area.right() - frame.width() + 1)));
  // The same for the height: a window taller than the screen keeps its top edge in view and runs
  // off the bottom.
  frame.moveTop(std::clamp(frame.top(), screen_area.top(),
                           std::max(screen_area.top(), screen_area.bottom() - frame.height() + 1)));
  widget.move(frame.topLeft());
}

// Fills loaded.controls, which control_object() reads, and connects the signals to post(). Each
// slot carries the top-level widget it was made for, so that deliver() can drop an event left over
// from an earlier build of the same window.
void QtWindowSystem::hook_controls(WindowId window, const BuiltWindow& built, LoadedWindow& loaded) {
  QWidget* top = built.widget;
  // An empty control name marks the hook of the window itself; eventFilter() tells windows from
  // controls by it.
  hooks_[top] = Hook{window, top, std::string(), EventSet{}};
  top->installEventFilter(this);

  // Each control raises the events its row lists, and no others.
  for (const auto& [control_row, object] : built.controls) {
    const std::string name(control_row->control.name);
    loaded.controls.emplace(name, QPointer<QObject>(object));
    const EventSet events = control_row->events;

    if (auto* timer = qobject_cast<QTimer*>(object)) {
      if (events.has(EventKind::Timer))
        connect(timer, &QTimer::timeout, this, [this, window, top, name] {
          post({EventKind::Timer, window, top, name});
        });
      // Runs at the interval it was built with, even when its row lists no Timer event.
      // destroy_window() stops it.
      timer->start();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(object); button != nullptr && events.has(EventKind::Clicked)) {
      connect(button, &QAbstractButton::clicked, this, [this, window, top, name] {
        post({EventKind::Clicked, window, top, name});
      });
    }
    if (auto* view = qobject_cast<QAbstractItemView*>(object);
        view != nullptr && events.has(EventKind::DoubleClicked)) {
      connect(view, &QAbstractItemView::doubleClicked, this, [this, window, top, name] {
        post({EventKind::DoubleClicked, window, top, name});
      });
    }
    if (auto* widget = qobject_cast<QWidget*>(object); widget != nullptr && events.has(EventKind::ContextMenu)) {
      // The right button and the Menu key alike; the menu opens where it was asked for.
      widget->setContextMenuPolicy(Qt::CustomContextMenu);
      connect(widget, &QWidget::customContextMenuRequested, this, [this, window, top, name, widget](QPoint at) {
        // A scroll area reports the point in its viewport's coordinates, not its own; mapping it
        // from the widget would shift the menu by the frame and any header.
        const QPoint global = qobject_cast<QAbstractScrollArea*>(widget) != nullptr
                                  ? static_cast<QAbstractScrollArea*>(widget)->viewport()->mapToGlobal(at)
                                  : widget->mapToGlobal(at);
        // The anchor is set only while this event is handled. A menu opened by the handler appears
        // there; one opened at any other time appears at the mouse pointer.
        post_task([this, window, top, name, global] {
          menu_anchor_ = global;
          deliver({EventKind::ContextMenu, window, top, name});
          menu_anchor_.reset();
        });
      });
    }
    if (auto* table = qobject_cast<ResultListView*>(object); table != nullptr && events.has(EventKind::RowsDropped)) {
      connect(table->result_model(), &ResultListModel::rows_dropped, this, [this, window, top, name](int before) {
        // The two zeros fill the key and the serial, so that the drop position lands in the
        // event's row.
        post({EventKind::RowsDropped, window, top, name, 0, 0, before});
      });
    }
    if (auto* entries = qobject_cast<QListWidget*>(object); entries != nullptr && events.has(EventKind::Chosen)) {
      connect(entries, &QListWidget::currentRowChanged, this, [this, window, top, name](int row) {
        // The row is -1 when the list loses its current entry, for example by being emptied; that
        // is no choice.
        if (row >= 0) post({EventKind::Chosen, window, top, name});
      });
    }
    if (auto* edit = qobject_cast<QLineEdit*>(object); edit != nullptr && events.has(EventKind::TextChanged)) {
      // textEdited comes from the user's typing only, so set_text() raises no TextChanged.
      connect(edit, &QLineEdit::textEdited, this, [this, window, top, name] {
        post({EventKind::TextChanged, window, top, name});
      });
    }
    // These four have no signal common to all widgets, so they are picked out of the raw events in
    // eventFilter().
    if (events.has(EventKind::FocusIn) || events.has(EventKind::FocusOut) || events.has(EventKind::KeyPressed) ||
        events.has(EventKind::LeftPressed)) {
      hooks_[object] = Hook{window, top, name, events};
      object->installEventFilter(this);
      // The map is keyed by address. An entry left behind could match a new object that happens to
      // be created at the same place.
      connect(object, &QObject::destroyed, this, [this, object] { hooks_.erase(object); });
    }
  }
}

// Keys the window takes itself, wherever its focus is: Space (play and
// pause; a text box keeps it as text), Escape (closes a window other than the
// main one), Enter in the settings window (saves) and Ctrl+F (to the search
// box).
void QtWindowSystem::add_window_keys(WindowId window, QWidget& top_level) {
  QWidget* top = &top_level;
  // The shortcut is a child of the window and goes with it. Its event has no control name, only
  // the key's code, as the key belongs to the window as a whole.
  const auto add = [this, window, top](const QKeySequence& keys, int code) {
    auto* shortcut = new QShortcut(keys, top);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, window, top, code] {
      post({EventKind::KeyPressed, window, top, std::string(), code});
    });
  };
  // In the settings window Space ticks the check box it is on.
  if (window != WindowId::Settings) add(QKeySequence(Qt::Key_Space), kSpaceKey);
  if (window == WindowId::Settings) {
    // Enter saves, wherever the focus is.
    add(QKeySequence(Qt::Key_Return), kEnterKey);
    // Qt tells the keypad's Enter from the main Return, so both are registered, with the one code
    // that key_code() also gives them.
    add(QKeySequence(Qt::Key_Enter), kEnterKey);
  }
  if (window == WindowId::Main) {
    add(QKeySequence(Qt::CTRL | Qt::Key_F), kFindKey);
    add(QKeySequence(Qt::CTRL | Qt::Key_L), kLibraryKey);
    add(QKeySequence(Qt::CTRL | Qt::Key_J), kDownloadsKey);
    add(QKeySequence(Qt::CTRL | Qt::Key_Z), kUndoKey);
    add(QKeySequence(Qt::CTRL | Qt::Key_D), kFavouriteKey);
    add(QKeySequence(Qt::CTRL | Qt::Key_Up), kMoveUpKey);
    add(QKeySequence(Qt::CTRL | Qt::Key_Down), kMoveDownKey);
  } else {
    add(QKeySequence(Qt::Key_Escape), kEscapeKey);
  }
}

// The player strip's reports and requests become events of its control.
void QtWindowSystem::hook_player(QWidget& top_level) {
  // Works only after hook_controls() has recorded the strip, since the strip is looked up by its
  // control name.
  PlayerStrip* strip = player_strip_widget();
  if (strip == nullptr) return;
  QWidget* top = &top_level;
  const std::string name(main_window::player_strip.name);
  // Builds a slot for the engine's signals that carry a serial, and passes that number on in the
  // event. The strip's own requests below have none.
  const auto report = [this, top, name](EventKind kind) {
    return [this, top, name, kind](int serial) { post({kind, WindowId::Main, top, name, 0, serial}); };
  };
  MediaEngine* engine = &strip->engine();
  connect(engine, &MediaEngine::started, this, report(EventKind::PlayerStarted));
  connect(engine, &MediaEngine::ended, this, report(EventKind::PlayerEnded));
  connect(engine, &MediaEngine::failed, this, report(EventKind::PlayerFailed));
  connect(strip, &PlayerStrip::next_requested, this, [this, top, name] {
    post({EventKind::PlayerNext, WindowId::Main, top, name});
  });
  connect(strip, &PlayerStrip::previous_requested, this, [this, top, name] {
    post({EventKind::PlayerPrevious, WindowId::Main, top, name});
  });
  connect(strip, &PlayerStrip::play_pause_requested, this, [this, top, name] {
    post({EventKind::PlayerPlayPause, WindowId::Main, top, name});
  });
  // The new mode is not part of the event; the strip's mode() gives it.
  connect(strip, &PlayerStrip::mode_changed, this, [this, top, name] {
    post({EventKind::PlayerModeChanged, WindowId::Main, top, name});
  });
  connect(strip, &PlayerStrip::sleep_timer_requested, this, [this, top, name] {
    post({EventKind::PlayerSleepTimer, WindowId::Main, top, name});
  });
}

// On this object's own thread the handler joins the queue directly and may have run by the time
// this returns. From another thread it first travels through the event loop, because queue_ has no
// lock.
void QtWindowSystem::run_in_turn(std::function<void()> handler) {
  if (QThread::currentThread() == thread()) {
    post_handler(std::move(handler));
    return;
  }
  QMetaObject::invokeMethod(
      this, [this, handler = std::move(handler)]() mutable { post_handler(std::move(handler)); }, Qt::QueuedConnection);
}

void QtWindowSystem::raise_top_window() {
  QWidget* widget = top_visible_window();
  if (widget == nullptr) return;
  // Raising alone would leave a minimised window in the task bar.
  if (widget->isMinimized()) widget->showNormal();
  widget->raise();
  widget->activateWindow();
}

PlayerStrip* QtWindowSystem::player_strip_widget() const {
  return qobject_cast<PlayerStrip*>(control_object(main_window::player_strip));
}

// Null as long as there is no player strip, that is, before the main window is loaded and after it
// has gone.
MediaEngine* QtWindowSystem::media_engine() const {
  PlayerStrip* strip = player_strip_widget();
  return strip == nullptr ? nullptr : &strip->engine();
}

// Covers the window's own hook and those of its controls, as all of them carry the window's id.
// erase() returns the next position; stepping on from the erased one would be invalid.
void QtWindowSystem::unhook(WindowId window) {
  for (auto it = hooks_.begin(); it != hooks_.end();) {
    if (it->second.window == window) {
      const_cast<QObject*>(it->first)->removeEventFilter(this);
      it = hooks_.erase(it);
    } else {
      ++it;
    }
  }
}

// A window that is already there is only shown and brought forward: it is not built again and gets
// no second Created event.
void QtWindowSystem::load_window(WindowId window) {
  if (QWidget* existing = window_widget(window)) {
    existing->show();
    existing->raise();
    existing->activateWindow();
    return;
  }
  const BuiltWindow built = build_window(window, settings_);
  QWidget* widget = built.widget;
  // The entry has to be complete before Created is delivered, since deliver() compares the event's
  // widget with the one recorded here.
  LoadedWindow& loaded = windows_[window];
  loaded.widget = widget;
  // Removed before it is added, so that a window stands in the order once, with the latest loaded
  // at the back.
  std::erase(load_order_, window);
  load_order_.push_back(window);
  hook_controls(window, built, loaded);
  add_window_keys(window, *widget);
  if (window == WindowId::Main) {
    finish_main_window(*widget);
    hook_player(*widget);
    // The list may have been given its songs before this window existed; now there is a view to
    // show them in.
    result_list_.window_loaded();
  }
  place_new_window(window, *widget);
  // Maximised once placed, so that restoring gives back the place.
  if (window == WindowId::Main && main_place_.maximised)
    widget->setWindowState(widget->windowState() | Qt::WindowMaximized);
  // A main window that starts hidden is still built, placed and told of its creation like any
  // other.
  if (window != WindowId::Main || !main_starts_hidden_) {
    widget->show();
    widget->activateWindow();
  }
  // Delivered directly rather than queued, so the handler for Created has finished before this
  // returns, even when the window is loaded from inside another handler.
  deliver({EventKind::Created, window, widget, std::string()});
  // Inside a handler this does nothing, and the loop already running takes up what was queued.
  drain();
}

void QtWindowSystem::destroy_window(WindowId window) {
  auto found = windows_.find(window);
  if (found == windows_.end() || found->second.closing) return;
  // The handler of the event below may ask for the same window to be destroyed; the flag makes
  // that second call return at once.
  found->second.closing = true;
  QPointer<QWidget> widget = found->second.widget;
  deliver({EventKind::AboutToBeDestroyed, window, widget.data(), std::string()});

  // Looked up afresh because the handler may have loaded or destroyed windows. If the entry is
  // gone or holds another widget, there is nothing left to do here.
  found = windows_.find(window);
  if (found == windows_.end() || found->second.widget != widget) return;
  // Comes before hide(), so that the focus and activation changes caused by hiding raise no events
  // for a window that is going.
  unhook(window);
  windows_.erase(found);
  std::erase(load_order_, window);
  if (widget) {
    // The widget lives on until the event loop deletes it, and its timers would go on ticking
    // until then.
    for (QTimer* timer : widget->findChildren<QTimer*>()) timer->stop();
    widget->hide();
    // Deleted once control is back in the event loop: the window may be
    // destroyed from inside one of its own controls' signals.
    widget->deleteLater();
    // Remembered so that the destructor can delete it should the event loop not get to it. The
    // line below forgets those already deleted.
    dying_.push_back(widget);
  }
  std::erase_if(dying_, [](const QPointer<QWidget>& w) { return w.isNull(); });
  // Called when the main window is already out of windows_, so whoever is told finds it gone.
  if (window == WindowId::Main) on_main_window_destroyed_();
  drain();
}

bool QtWindowSystem::window_exists(WindowId window) const { return window_widget(window) != nullptr; }

void QtWindowSystem::set_window_visible(WindowId window, bool visible) {
  QWidget* widget = window_widget(window);
  if (widget == nullptr) return;
  if (!visible) {
    widget->hide();
    return;
  }
  // A window minimised before it was hidden would come back minimised, so
  // that nothing is on the screen.
  widget->setWindowState((widget->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  widget->show();
  widget->raise();
  widget->activateWindow();
}

// Disabling reaches all controls in the window, and top_visible_window() passes over a disabled
// window when it picks a parent.
void QtWindowSystem::set_window_enabled(WindowId window, bool enabled) {
  if (QWidget* widget = window_widget(window)) widget->setEnabled(enabled);
}

void QtWindowSystem::minimise_window(WindowId window) {
  if (QWidget* widget = window_widget(window)) widget->showMinimized();
}

// Measured at the outer frame, as move() is, so that a value read here and given to
// set_window_left() leaves the window where it is.
int QtWindowSystem::window_left(WindowId window) const {
  const QWidget* widget = window_widget(window);
  return widget == nullptr ? 0 : widget->frameGeometry().left();
}

int QtWindowSystem::window_top(WindowId window) const {
  const QWidget* widget = window_widget(window);
  return widget == nullptr ? 0 : widget->frameGeometry().top();
}

int QtWindowSystem::window_width(WindowId window) const {
  const QWidget* widget = window_widget(window);
  return widget == nullptr ? 0 : widget->frameGeometry().width();
}

// The top has to come from the frame too: with the inner geometry, a framed window would slip down
// by its title bar on each call.
void QtWindowSystem::set_window_left(WindowId window, int left) {
  if (QWidget* widget = window_widget(window)) widget->move(left, widget->frameGeometry().top());
}

void QtWindowSystem::set_window_top(WindowId window, int top) {
  if (QWidget* widget = window_widget(window)) widget->move(widget->frameGeometry().left(), top);
}

// The primary screen's full width, task bars included; 0 when there is no screen.
int QtWindowSystem::screen_width() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen == nullptr ? 0 : screen->geometry().width();
}

// The top window is the one loaded last among those visible and enabled; bringing an older window
// forward does not change the order. A null result gives a box without a parent.
QWidget* QtWindowSystem::top_visible_window() const {
  for (auto it = load_order_.rbegin(); it != load_order_.rend(); ++it) {
    QWidget* widget = window_widget(*it);
    // A disabled parent would disable the box with it.
    if (widget != nullptr && widget->isVisible() && widget->isEnabled()) return widget;
  }
  return nullptr;
}

// --- controls ---

int QtWindowSystem::control_left(Control control) const {
  const QWidget* widget = control_widget(control);
  // Measured from the window's left edge through all parents, not from the direct parent: a label
  // at 5 in a row at 0 on a panel at -1 gives 4.
  return widget == nullptr ? 0 : widget->mapTo(widget->window(), QPoint(0, 0)).x();
}

void QtWindowSystem::shorten_control(Control control, int by) {
  const ControlSpec* control_row = find_control_spec(control);
  QWidget* widget = control_widget(control);
  // The qt:: is needed: inside this class the bare name finds this member function instead of the
  // free one.
  if (control_row != nullptr && widget != nullptr) qt::shorten_control(*control_row, *widget, by);
}

void QtWindowSystem::set_visible(Control control, bool visible) {
  if (QWidget* widget = control_widget(control)) widget->setVisible(visible);
}

void QtWindowSystem::set_enabled(Control control, bool enabled) {
  if (QWidget* widget = control_widget(control)) widget->setEnabled(enabled);
}

void QtWindowSystem::set_focus(Control control) {
  if (QWidget* widget = control_widget(control)) widget->setFocus(Qt::OtherFocusReason);
}

void QtWindowSystem::select_all_text(Control edit_box) {
  if (auto* edit = qobject_cast<QLineEdit*>(control_object(edit_box))) edit->selectAll();
}

// The first matching type decides. A check box or any other button gives its caption, not its
// state; a control of another kind, or a missing one, gives empty text.
Text QtWindowSystem::text(Control control) const {
  const QObject* object = control_object(control);
  if (const auto* edit = qobject_cast<const QLineEdit*>(object)) return to_text(edit->text());
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(object)) return to_text(plain->toPlainText());
  if (const auto* rich = qobject_cast<const QTextEdit*>(object)) return to_text(rich->toPlainText());
  if (const auto* label = qobject_cast<const QLabel*>(object)) return to_text(label->text());
  if (const auto* button = qobject_cast<const QAbstractButton*>(object)) return to_text(button->text());
  return Text();
}

// Tries the same types in the same order as text(), so both work on the same property of a
// control. Other kinds of control are left as they are.
void QtWindowSystem::set_text(Control control, const Text& text) {
  QObject* object = control_object(control);
  const QString value = to_qstring(text);
  if (auto* edit = qobject_cast<QLineEdit*>(object))
    edit->setText(value);
  else if (auto* plain = qobject_cast<QPlainTextEdit*>(object))
    plain->setPlainText(value);
  else if (auto* rich = qobject_cast<QTextEdit*>(object))
    rich->setPlainText(value);
  else if (auto* label = qobject_cast<QLabel*>(object))
    set_plain_text(*label, value);
  else if (auto* button = qobject_cast<QAbstractButton*>(object))
    button->setText(value);
}

void QtWindowSystem::set_text_colour(Control control, Rgb colour) {
  if (QWidget* widget = control_widget(control)) set_designer_text(*widget, colour);
}

void QtWindowSystem::set_line_colour(Control control, Rgb colour) {
  if (auto* frame = qobject_cast<ShapeFrame*>(control_object(control))) frame->set_line_colour(colour);
}

void QtWindowSystem::set_tab_style(Control control, int style) {
  if (auto* tab = qobject_cast<ClickableLabel*>(control_object(control))) tab->set_tab_style(style);
}

void QtWindowSystem::set_tab_colour(Control control, Rgb colour) {
  if (auto* tab = qobject_cast<ClickableLabel*>(control_object(control))) tab->set_tab_colour(to_qcolor(colour));
}

// An index for a combo box, -1 when nothing is chosen in it; 1 or 0 for a check box. A missing
// control gives 0 as well, which cannot be told from a real 0.
int QtWindowSystem::value(Control control) const {
  const QObject* object = control_object(control);
  if (const auto* combo = qobject_cast<const QComboBox*>(object)) return combo->currentIndex();
  if (const auto* spin = qobject_cast<const QSpinBox*>(object)) return spin->value();
  if (const auto* check = qobject_cast<const QCheckBox*>(object)) return check->isChecked() ? 1 : 0;
  return 0;
}

// A spin box fits the number to its own range, so value() may read back another one: with a range
// of 1 to 10, setting 12 gives 10.
void QtWindowSystem::set_value(Control control, int value) {
  QObject* object = control_object(control);
  if (auto* combo = qobject_cast<QComboBox*>(object))
    combo->setCurrentIndex(value);
  else if (auto* spin = qobject_cast<QSpinBox*>(object))
    spin->setValue(value);
  else if (auto* check = qobject_cast<QCheckBox*>(object))
    check->setChecked(value != 0);
}

// Edit and spin boxes stay in the Tab order and can be read and selected;
// a choice that has no read-only look is disabled instead.
void QtWindowSystem::set_read_only(Control control, bool read_only) {
  QObject* object = control_object(control);
  if (auto* edit = qobject_cast<QLineEdit*>(object))
    edit->setReadOnly(read_only);
  else if (auto* spin = qobject_cast<QAbstractSpinBox*>(object))
    spin->setReadOnly(read_only);
  else if (auto* widget = qobject_cast<QWidget*>(object))
    widget->setEnabled(!read_only);
}

// --- list view ---

ResultListView* QtWindowSystem::ResultListRole::view() const {
  // Looked up on each call instead of being kept, because the main window may not be loaded yet or
  // may have gone.
  return qobject_cast<ResultListView*>(owner_.control_object(main_window::result_list));
}

// The pointer is kept even when there is no view; window_loaded() hands it over later. The list is
// borrowed, so it has to stay alive as long as it is shown.
void QtWindowSystem::ResultListRole::show_list(const SongList* songs) {
  songs_ = songs;
  if (ResultListView* list = view()) list->result_model()->show_list(songs);
}

void QtWindowSystem::ResultListRole::window_loaded() {
  if (ResultListView* list = view()) list->result_model()->show_list(songs_);
}

void QtWindowSystem::ResultListRole::show_appended(std::size_t first, std::size_t count) {
  if (ResultListView* list = view()) list->result_model()->show_appended(first, count);
}

void QtWindowSystem::ResultListRole::show_inserted(const std::vector<std::size_t>& rows) {
  if (ResultListView* list = view()) list->show_inserted(rows);
}

void QtWindowSystem::ResultListRole::show_cleared() {
  if (ResultListView* list = view()) list->result_model()->show_cleared();
}

// -1 when no row is selected or the list is not there.
int QtWindowSystem::ResultListRole::selected_row() const {
  const ResultListView* list = view();
  return list == nullptr ? -1 : list->selected_row();
}

std::vector<std::size_t> QtWindowSystem::ResultListRole::selected_rows() const {
  const ResultListView* list = view();
  return list == nullptr ? std::vector<std::size_t>{} : list->selected_rows();
}

void QtWindowSystem::ResultListRole::select_row(int row) {
  ResultListView* list = view();
  // With five rows, 0 to 4 are accepted; anything else leaves the selection as it is.
  if (list == nullptr || row < 0 || row >= list->model()->rowCount()) return;
  const QModelIndex index = list->model()->index(row, 0);
  // The current index is where the arrow keys continue from, selectRow() marks the whole row, and
  // scrollTo() brings it into view.
  list->setCurrentIndex(index);
  list->selectRow(row);
  list->scrollTo(index);
}

// --- the "我的" view ---

void QtWindowSystem::LibraryViewRole::show_entries(const std::vector<Text>& names, int chosen) {
  auto* entries = qobject_cast<QListWidget*>(owner_.control_object(main_window::library_entries));
  if (entries == nullptr) return;
  // Told, not chosen: no Chosen event for it.
  const QSignalBlocker quiet(entries);
  entries->clear();
  for (const Text& name : names) entries->addItem(to_qstring(name));  // an item's text is plain
  // A chosen of -1 leaves no entry current. As no event follows, showing the songs that belong to
  // the entry is up to the caller.
  entries->setCurrentRow(chosen);
}

int QtWindowSystem::LibraryViewRole::chosen_entry() const {
  const auto* entries = qobject_cast<QListWidget*>(owner_.control_object(main_window::library_entries));
  return entries == nullptr ? -1 : entries->currentRow();
}

namespace {

ResultListView* library_table(const QtWindowSystem& owner) {
  return qobject_cast<ResultListView*>(owner.control_object(main_window::library_songs));
}

}  // namespace

// The table gets its songs by row through song_at, not as a copy of a list. New content starts at
// the top; show_rows_again() is for content that should stay where it was.
void QtWindowSystem::LibraryViewRole::show_rows(std::size_t count, SongAt song_at) {
  if (ResultListView* songs = library_table(owner_)) {
    songs->result_model()->show_rows(count, std::move(song_at));
    songs->scrollToTop();
  }
}

// The place has to be taken with place() before the rows change, since it is restored only after
// the new rows are in.
void QtWindowSystem::LibraryViewRole::show_rows_again(std::size_t count, SongAt song_at, const TablePlace& place) {
  if (ResultListView* songs = library_table(owner_)) {
    songs->result_model()->show_rows(count, std::move(song_at));
    songs->go_to(place);
  }
}

TablePlace QtWindowSystem::LibraryViewRole::place() const {
  const ResultListView* songs = library_table(owner_);
  return songs == nullptr ? TablePlace{} : songs->place();
}

void QtWindowSystem::LibraryViewRole::set_rows_movable(bool movable) {
  if (ResultListView* songs = library_table(owner_)) songs->set_rows_movable(movable);
}

std::vector<std::size_t> QtWindowSystem::LibraryViewRole::selected_rows() const {
  const ResultListView* songs = library_table(owner_);
  return songs == nullptr ? std::vector<std::size_t>{} : songs->selected_rows();
}

void QtWindowSystem::LibraryViewRole::select_rows(const std::vector<std::size_t>& rows) {
  if (ResultListView* songs = library_table(owner_)) songs->select_rows(rows);
}

// --- message boxes ---

void QtWindowSystem::open_message_box(const Text& text, std::function<void()> on_closed) {
  // Returns at once, while the box is still open; on_closed runs later from the queue. The box
  // belongs to the top visible window and goes with it.
  auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Lirova"), to_qstring(text), QMessageBox::Ok,
                              top_visible_window());
  box->setTextFormat(Qt::PlainText);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // As modal as a box that waits in its own event loop: the windows behind
  // it take no input until it is closed.
  box->setWindowModality(Qt::ApplicationModal);
  // From here until dialog_closed() the queue stands still.
  dialog_opened(box);
  // Closed with OK or Escape, or gone with its window: whichever comes first.
  auto closed = std::make_shared<bool>(false);
  // The step is copied into both connections below, so the flag is shared between the copies; a
  // plain bool would be separate in each, and on_closed would run twice.
  const auto close = [this, box, closed, on_closed = std::move(on_closed)] {
    if (std::exchange(*closed, true)) return;
    dialog_closed(box, on_closed);
  };
  connect(box, &QDialog::finished, this, close);
  connect(box, &QObject::destroyed, this, close);
  box->show();
  // Queued, so the answer comes only after this call has returned to the event loop. With the box
  // as the context, the call is dropped if the box is gone by then.
  if (message_box_answerer_)
    QMetaObject::invokeMethod(
        box, [answerer = message_box_answerer_, box] { answerer(*box); }, Qt::QueuedConnection);
}

void QtWindowSystem::open_menu(const std::vector<Text>& items, std::function<void(int)> on_chosen) {
  std::vector<MenuEntry> entries;
  entries.reserve(items.size());
  for (const Text& item : items) entries.push_back(MenuEntry{item});
  // Plain entries have no submenu, so the entry's index says everything. A dismissed menu passes
  // on the index that an untouched MenuPick holds.
  open_nested_menu(entries, [on_chosen = std::move(on_chosen)](MenuPick pick) {
    if (on_chosen) on_chosen(pick.entry);
  });
}

namespace {

// QMenu reads & as a shortcut mark: doubled, it shows as itself.
QString menu_text(const Text& text) { return to_qstring(text).replace(QLatin1Char('&'), QStringLiteral("&&")); }

}  // namespace

void QtWindowSystem::open_nested_menu(const std::vector<MenuEntry>& entries, std::function<void(MenuPick)> on_chosen) {
  auto* menu = new QMenu(top_visible_window());
  menu->setObjectName(QStringLiteral("choice_menu"));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const MenuEntry& entry = entries[i];
    if (entry.submenu.empty()) {
      // The data holds the entry in x and the submenu item in y, with -1 for no submenu: the
      // second entry gives (1, -1), and the third item in its submenu would give (1, 2).
      menu->addAction(menu_text(entry.text))->setData(QPoint(static_cast<int>(i), -1));
      continue;
    }
    QMenu* submenu = menu->addMenu(menu_text(entry.text));
    for (std::size_t j = 0; j < entry.submenu.size(); ++j)
      submenu->addAction(menu_text(entry.submenu[j]))->setData(QPoint(static_cast<int>(i), static_cast<int>(j)));
  }
  dialog_opened(menu);
  // Stays at its default value unless an action is triggered, and so also stands for a dismissal.
  auto chosen = std::make_shared<MenuPick>();
  auto closed = std::make_shared<bool>(false);
  // The close step can run after the menu has been deleted. The guard is then null, and the bare
  // pointer is used only as an address to compare.
  const QPointer<QMenu> guard(menu);
  const auto close = [this, menu, guard, chosen, closed, on_chosen = std::move(on_chosen)] {
    if (std::exchange(*closed, true)) return;
    // Deleted later, as this may be running inside one of the menu's own signals.
    if (!guard.isNull()) guard->deleteLater();
    dialog_closed(menu, on_chosen ? std::function<void()>([on_chosen, taken = *chosen] { on_chosen(taken); })
                                  : std::function<void()>());
  };
  // A submenu's action is reported by the menu above it too.
  connect(menu, &QMenu::triggered, this, [chosen, close](const QAction* action) {
    const QPoint at = action->data().toPoint();
    *chosen = MenuPick{at.x(), at.y()};
    close();
  });
  // A menu hides before it reports the action taken: a dismissal is known
  // only once the events of the hiding have passed.
  connect(menu, &QMenu::aboutToHide, this,
          [this, close] { QMetaObject::invokeMethod(this, close, Qt::QueuedConnection); });
  connect(menu, &QObject::destroyed, this, close);
  // popup() does not wait for the choice. The menu opens where the context menu was asked for, if
  // that event is being handled, and otherwise at the mouse pointer.
  menu->popup(menu_anchor_.value_or(QCursor::pos()));
  if (menu_answerer_)
    QMetaObject::invokeMethod(
        menu, [answerer = menu_answerer_, menu] { answerer(*menu); }, Qt::QueuedConnection);
}

void QtWindowSystem::open_file_question(bool save, const Text& title,
                                        std::function<void(std::optional<std::string>)> on_answer) {
  auto* question = new QFileDialog(top_visible_window(), to_qstring(title));
  question->setAttribute(Qt::WA_DeleteOnClose);
  question->setWindowModality(Qt::ApplicationModal);
  question->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  question->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  question->setNameFilters({QStringLiteral("列表 (*.m3u8 *.m3u *.json)"), QStringLiteral("所有文件 (*)")});
  // A name typed without an ending gets this one: "songs" becomes "songs.m3u8".
  if (save) question->setDefaultSuffix(QStringLiteral("m3u8"));
  // Qt's own dialog: it answers as a QFileDialog should, under any desktop.
  question->setOption(QFileDialog::DontUseNativeDialog, true);
  dialog_opened(question);
  auto closed = std::make_shared<bool>(false);
  // No value means that the question was cancelled or went with its window; on_answer runs from
  // the queue in either case.
  const auto close = [this, question, closed, on_answer = std::move(on_answer)](std::optional<std::string> answer) {
    if (std::exchange(*closed, true)) return;
    dialog_closed(question, on_answer ? std::function<void()>([on_answer, answer] { on_answer(answer); })
                                      : std::function<void()>());
  };
  connect(question, &QDialog::finished, this, [question, close](int result) {
    // The path is returned in the file system's encoding, ready for opening the file, and not as
    // GBK like the other texts.
    const QStringList files = question->selectedFiles();
    close(result == QDialog::Accepted && !files.isEmpty()
              ? std::optional<std::string>(QFile::encodeName(files.first()).toStdString())
              : std::nullopt);
  });
  // Comes after finished as well, when the flag already stops it. It must not ask the dialog for
  // anything, as only the bare object is left.
  connect(question, &QObject::destroyed, this, [close] { close(std::nullopt); });
  question->show();
  if (file_question_answerer_)
    QMetaObject::invokeMethod(
        question, [answerer = file_question_answerer_, question] { answerer(*question); }, Qt::QueuedConnection);
}

void QtWindowSystem::open_text_question(const Text& title, const Text& label, const Text& value,
                                        std::function<void(std::optional<Text>)> on_answer) {
  auto* question = new QInputDialog(top_visible_window());
  question->setAttribute(Qt::WA_DeleteOnClose);
  question->setWindowModality(Qt::ApplicationModal);
  question->setWindowTitle(to_qstring(title));
  question->setLabelText(to_qstring(label));
  question->setInputMode(QInputDialog::TextInput);
  question->setTextValue(to_qstring(value));
  dialog_opened(question);
  auto closed = std::make_shared<bool>(false);
  const auto close = [this, question, closed, on_answer = std::move(on_answer)](std::optional<Text> answer) {
    if (std::exchange(*closed, true)) return;
    dialog_closed(question, on_answer ? std::function<void()>([on_answer, answer] { on_answer(answer); })
                                      : std::function<void()>());
  };
  connect(question, &QDialog::finished, this, [question, close](int result) {
    // An accepted empty line is an answer with empty text; only cancelling gives no value.
    close(result == QDialog::Accepted ? std::optional<Text>(to_text(question->textValue())) : std::nullopt);
  });
  connect(question, &QObject::destroyed, this, [close] { close(std::nullopt); });
  question->show();
  if (text_question_answerer_)
    QMetaObject::invokeMethod(
        question, [answerer = text_question_answerer_, question] { answerer(*question); }, Qt::QueuedConnection);
}

void QtWindowSystem::open_number_question(const Text& title, const Text& label, NumberRange range,
                                          std::function<void(std::optional<int>)> on_answer) {
  auto* question = new QInputDialog(top_visible_window());
  question->setAttribute(Qt::WA_DeleteOnClose);
  question->setWindowModality(Qt::ApplicationModal);
  question->setWindowTitle(to_qstring(title));
  question->setLabelText(to_qstring(label));
  question->setInputMode(QInputDialog::IntInput);
  // The range is set before the value, so that a starting value outside it is fitted to it.
  question->setIntRange(range.minimum, range.maximum);
  question->setIntValue(range.value);
  dialog_opened(question);
  auto closed = std::make_shared<bool>(false);
  const auto close = [this, question, closed, on_answer = std::move(on_answer)](std::optional<int> answer) {
    if (std::exchange(*closed, true)) return;
    dialog_closed(question, on_answer ? std::function<void()>([on_answer, answer] { on_answer(answer); })
                                      : std::function<void()>());
  };
  connect(question, &QDialog::finished, this, [question, close](int result) {
    close(result == QDialog::Accepted ? std::optional<int>(question->intValue()) : std::nullopt);
  });
  connect(question, &QObject::destroyed, this, [close] { close(std::nullopt); });
  question->show();
}

// An entry in boxes_ is what makes drain() stop, so every dialog has to pass through here and
// later through dialog_closed().
void QtWindowSystem::dialog_opened(QWidget* dialog) { boxes_.emplace_back(dialog); }

void QtWindowSystem::dialog_closed(const QWidget* dialog, std::function<void()> continuation) {
  // Entries whose box has died are cleared out too; one left behind would hold the queue back for
  // good.
  std::erase_if(boxes_, [dialog](const QPointer<QWidget>& open) { return open.isNull() || open == dialog; });
  // Goes to the front, so the answer is handled before events that arrived while the box was open:
  // a queue of A, B becomes continuation, A, B.
  if (continuation) queue_.push_front(std::move(continuation));
  // If a handler is running or another box is still open, the continuation stays queued until that
  // has ended.
  drain();
}

// --- background work ---

void QtWindowSystem::run_in_background(BackgroundTasks::Work work) {
  // The thread gets its own hold on the shared state and never this object's pointer directly.
  const std::shared_ptr<Background> shared = background_;
  {
    const std::lock_guard<std::mutex> lock(shared->mutex);
    ++shared->running;
  }
  // Kept behind a shared pointer so that the work is still here to be run below if no thread can
  // be started; moved into the thread's function, it would be lost with it.
  auto held = std::make_shared<BackgroundTasks::Work>(std::move(work));
  try {
    // Detached: the thread holds only what it shares with this object, so it
    // may outlive it.
    std::thread([shared, held]() mutable {
      std::function<void()> done;
      try {
        done = (*held)();
        // Lets go of the thread's hold on the work and what it captured before the continuation is
        // posted.
        held.reset();
      } catch (...) {
        // Work reports its own failures; one that escapes has nobody to tell.
        done = nullptr;
      }
      // Held from the test of owner until the post is done. The destructor clears owner under the
      // same lock, so the window system cannot end between the two.
      const std::lock_guard<std::mutex> lock(shared->mutex);
      if (QtWindowSystem* owner = shared->owner; owner != nullptr && done) {
        try {
          QMetaObject::invokeMethod(
              owner, [owner, done = std::move(done)] { owner->post_handler(done); }, Qt::QueuedConnection);
        } catch (...) {
          // Out of memory: the continuation is lost.
        }
      }
      // Lowered last and under the same lock, so a destructor that sees 0 knows that no more
      // continuations will be posted.
      --shared->running;
      shared->idle.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    {
      // The thread never began, so the count raised for it is taken back; otherwise the destructor
      // would wait its full time.
      const std::lock_guard<std::mutex> lock(shared->mutex);
      --shared->running;
    }
    // No thread to be had: the work runs here, the window waits.
    std::function<void()> done;
    try {
      done = (*held)();
    } catch (...) {
      return;
    }
    // Joins the queue directly, which requires the caller to be on this object's thread.
    if (done) post_handler(std::move(done));
  }
}

// --- events ---

bool QtWindowSystem::eventFilter(QObject* watched, QEvent* event) {
  // Only a close request is swallowed, by returning true. Everything else goes on to the widget,
  // so watching does not change how it behaves.
  const auto found = hooks_.find(watched);
  if (found == hooks_.end()) return false;
  const Hook& hook = found->second;
  if (hook.control.empty()) {
    if (hook.window == WindowId::Main && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                                          event->type() == QEvent::WindowStateChange)) {
      note_main_window_place(*hook.top_level);
    }
    if (event->type() == QEvent::WindowDeactivate) {
      post({EventKind::Deactivated, hook.window, hook.top_level, std::string()});
    } else if (event->type() == QEvent::Close) {
      // A close request from the desktop (a shortcut, the task bar) does
      // what the window's own close button does: the main window's is the
      // logic's to handle (it may hide to the tray), the others' destroy.
      event->ignore();
      // Copied out of the hook, because the hook may have been erased by the time the task runs.
      const WindowId window = hook.window;
      const QWidget* top_level = hook.top_level;
      if (window == WindowId::Main) {
        // Reported as a click on the close button, so the sink has a single path for both.
        post({EventKind::Clicked, window, hook.top_level, std::string(main_window::close_button.name)});
        return true;
      }
      post_task([this, window, top_level] {
        // The task may have to wait behind a handler or a box. If the window was closed and loaded
        // again meanwhile, the new one must not be destroyed.
        if (window_widget(window) == top_level) destroy_window(window);
      });
      return true;
    }
    return false;
  }
  // The filter sees all of a control's events, so each kind is checked here against those its row
  // lists.
  const auto raise = [&](EventKind kind, int key = 0) {
    if (hook.events.has(kind)) post({kind, hook.window, hook.top_level, hook.control, key});
  };
  switch (event->type()) {
    case QEvent::FocusIn: raise(EventKind::FocusIn); break;
    case QEvent::FocusOut: raise(EventKind::FocusOut); break;
    case QEvent::KeyPress: raise(EventKind::KeyPressed, key_code(static_cast<QKeyEvent*>(event)->key())); break;
    case QEvent::MouseButtonPress:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) raise(EventKind::LeftPressed);
      break;
    default: break;
  }
  return false;
}

void QtWindowSystem::note_main_window_place(const QWidget& top) {
  // A minimised window keeps the place it had; so does one not shown yet.
  if (!main_placed_ || !top.isVisible() || top.isMinimized()) return;
  // The geometry the window returns to when restored. Maximising a window of 900 x 600 at (100,
  // 80) keeps these four numbers and sets only the flag. It leaves out the frame, as does
  // setGeometry() in place_new_window().
  const QRect normal = top.normalGeometry();
  MainWindowPlace place = main_place_;
  place.maximised = top.isMaximized();
  if (normal.isValid() && !top.isFullScreen()) {
    place.placed = true;
    place.left = normal.x();
    place.top = normal.y();
    place.width = normal.width();
    place.height = normal.height();
  }
  // Qt sends several events for one change; the callback hears only of a place that differs from
  // the last.
  if (place == main_place_) return;
  main_place_ = place;
  main_placed_(place);
}

void QtWindowSystem::post(PendingEvent event) {
  if (event.kind == EventKind::Timer && handler_depth_ == 0 && !boxes_.empty()) {
    // Only a message box is waited for: the clock goes on behind it.
    deliver(event);
    return;
  }
  if (event.kind == EventKind::Timer) {
    auto tick = std::make_pair(event.top_level, event.control);
    // Ticks of one timer do not pile up: ten of them during a long handler leave one in the queue.
    if (queued_ticks_.contains(tick)) return;
    // With no handler running, the task below runs at once, so there is nothing to mark.
    if (handler_depth_ > 0) queued_ticks_.insert(tick);
    post_task([this, event = std::move(event), tick = std::move(tick)] {
      // Cleared before delivery, so that a tick arriving while this one is being handled can queue
      // again.
      queued_ticks_.erase(tick);
      deliver(event);
    });
    return;
  }
  post_task([this, event = std::move(event)] { deliver(event); });
}

void QtWindowSystem::post_handler(std::function<void()> handler) { post_task(std::move(handler)); }

// When nothing is running and no box is open, the task has already run by the time this returns;
// callers must be ready for that.
void QtWindowSystem::post_task(std::function<void()> task) {
  queue_.push_back(std::move(task));
  drain();
}

void QtWindowSystem::drain() {
  // Tested again before each task, since the last one may have opened a box. A call from inside a
  // task finds the depth above 0 and returns, so tasks run one after another and not inside each
  // other.
  while (handler_depth_ == 0 && boxes_.empty() && !queue_.empty()) {
    // Taken out of the queue before it runs, because the task may itself add to either end of it.
    std::function<void()> task = std::move(queue_.front());
    queue_.pop_front();
    HandlerScope scope(handler_depth_);
    task();
  }
}

void QtWindowSystem::deliver(const PendingEvent& event) {
  // Drops events when no sink is set, and those whose window has since been destroyed or built
  // anew with another widget.
  if (sink_ == nullptr || window_widget(event.window) != event.top_level) return;
  // Raises the depth for directly delivered events too, so that whatever the sink causes waits
  // until it has returned.
  HandlerScope scope(handler_depth_);
  sink_->handle(Event{event.kind, event.window, event.control, event.key, event.serial, event.row});
}

}  // namespace lirova::ui::qt
