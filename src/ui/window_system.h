// What the window logic needs of the window system: the windows and their
// controls, and the small roles beside them (the result list, the player
// strip, message boxes, the clipboard, the browser, the clock, background
// work). The Qt back end implements it for real; tests use an in-memory fake.
// Every call and every event happens on the user-interface thread (background
// work is the one exception). All texts are GBK Text.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "text/text.h"
#include "ui/background_tasks.h"
#include "ui/browser.h"
#include "ui/clipboard.h"
#include "ui/clock.h"
#include "ui/dialogs.h"
#include "ui/library_view.h"
#include "ui/player_strip_view.h"
#include "ui/song_list_view.h"

namespace lirova::ui {

enum class WindowId { Main, MenuPopup, About, Feedback, Settings };

// A control: its window and its own name (the widget's object name, UTF-8).
struct Control {
  WindowId window;
  std::string_view name;
  friend bool operator==(const Control&, const Control&) = default;
};

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

enum class EventKind {
  Created,             // window created, controls in place
  Deactivated,         // window lost activation
  AboutToBeDestroyed,  // window about to go
  Clicked,             // button clicked
  LeftPressed,         // label pressed with the left button
  DoubleClicked,       // list view double-clicked
  FocusIn,
  FocusOut,
  KeyPressed,  // key holds the key code (see below); control is empty for a key the window takes itself
  Timer,       // periodic event of a timer control
  // Of the media player; serial is that of the track the report is about.
  PlayerStarted,      // the track began to sound
  PlayerEnded,        // it played to its end
  PlayerFailed,       // it cannot be played; the strip's error() tells why
  PlayerNext,         // the user asked for the next song (its button, a media key)
  PlayerPrevious,     // ... or for the previous one
  PlayerPlayPause,    // ... or to play or pause (the play button, a media key)
  PlayerModeChanged,  // the user chose another play mode on the strip
  PlayerSleepTimer,   // the user pressed the strip's sleep timer
  ContextMenu,        // the context menu was asked for (the right button, the Menu key)
  Chosen,             // the user chose another entry of a list
  TextChanged,        // the user changed an edit box's text
  RowsDropped,        // the user dragged the selected rows of a list view and dropped them before `row`
};

// The key code of Enter and Return.
inline constexpr int kEnterKey = 13;
// Keys a window takes itself (an event with no control): Space, Escape and
// Ctrl+F, which has the ASCII control code 6.
inline constexpr int kEscapeKey = 27;
inline constexpr int kSpaceKey = 32;
inline constexpr int kFindKey = 6;
// Down, as a control's key (Qt's code for it, which the back end passes on).
inline constexpr int kDownKey = 0x01000015;
inline constexpr int kDeleteKey = 0x01000007;
// Keys the main window takes itself: Ctrl+L ("我的"), Ctrl+J (its 下载),
// Ctrl+Z (undo) and Ctrl+D (the song playing into 我喜欢) by their ASCII
// control codes, Ctrl+Up and Ctrl+Down (move the selected rows) by Qt's codes
// with Ctrl's bit.
inline constexpr int kLibraryKey = 12;
inline constexpr int kDownloadsKey = 10;
inline constexpr int kUndoKey = 26;
inline constexpr int kFavouriteKey = 4;
inline constexpr int kMoveUpKey = 0x04000000 | 0x01000013;
inline constexpr int kMoveDownKey = 0x04000000 | kDownKey;

struct Event {
  EventKind kind;
  WindowId window;
  std::string_view control;  // empty for window events
  int key = 0;
  int serial = 0;
  int row = 0;  // RowsDropped: the row they were dropped before (the row count: after the last)
};

// Receives every event of every window; the window logic implements it.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void handle(const Event& event) = 0;
};

// Service tab styles.
inline constexpr int kPlainTabStyle = 0;
inline constexpr int kSelectedTabStyle = 2;

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  // Windows. load_window creates and shows the window; its Created event has
  // been handled before the call returns. destroy_window delivers
  // AboutToBeDestroyed first and leaves a window already gone alone;
  // destroying the main window ends the event loop.
  virtual void load_window(WindowId window) = 0;
  virtual void destroy_window(WindowId window) = 0;
  virtual bool window_exists(WindowId window) const = 0;
  // Showing a window brings it back normal (a minimised one is restored),
  // on top and active.
  virtual void set_window_visible(WindowId window, bool visible) = 0;
  virtual void set_window_enabled(WindowId window, bool enabled) = 0;
  virtual void minimise_window(WindowId window) = 0;
  virtual int window_left(WindowId window) const = 0;
  virtual int window_top(WindowId window) const = 0;
  virtual int window_width(WindowId window) const = 0;
  virtual void set_window_left(WindowId window, int left) = 0;
  virtual void set_window_top(WindowId window, int top) = 0;
  virtual int screen_width() const = 0;

  // Controls.
  virtual int control_left(Control control) const = 0;
  // The control ends `by` pixels above the bottom of the box its row lays it
  // out in, at the window's size now and at any later one; 0 gives it back
  // its whole box.
  virtual void shorten_control(Control control, int by) = 0;
  virtual void set_visible(Control control, bool visible) = 0;
  virtual void set_enabled(Control control, bool enabled) = 0;
  virtual void set_focus(Control control) = 0;
  // Selects all of an edit box's text.
  virtual void select_all_text(Control edit_box) = 0;
  // Text of an edit box or label, caption of a button; a write is on screen at once.
  virtual Text text(Control control) const = 0;
  virtual void set_text(Control control, const Text& text) = 0;
  virtual void set_text_colour(Control control, Rgb colour) = 0;
  virtual void set_line_colour(Control control, Rgb colour) = 0;
  // The look of a service tab: kSelectedTabStyle marks the selected tab.
  virtual void set_tab_style(Control control, int style) = 0;
  virtual void set_tab_colour(Control control, Rgb colour) = 0;
  // The value of a choice control: a combo box's chosen item (0-based), a
  // spin box's number, a check box's 1 (ticked) or 0.
  virtual int value(Control control) const = 0;
  virtual void set_value(Control control, int value) = 0;
  // A field the user can read and select but not change.
  virtual void set_read_only(Control control, bool read_only) = 0;

  // The roles.
  virtual SongListView& result_list() = 0;
  virtual LibraryView& library_view() = 0;
  virtual PlayerStripView& player_strip() = 0;
  virtual Dialogs& dialogs() = 0;
  virtual Clipboard& clipboard() = 0;
  virtual Browser& browser() = 0;
  virtual const Clock& clock() const = 0;
  virtual BackgroundTasks& background() = 0;
};

}  // namespace lirova::ui
