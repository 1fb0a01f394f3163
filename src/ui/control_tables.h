// Each window and its controls, described once. The Qt builder
// (ui/qt/views.cpp), the in-memory window system of the tests and the tests
// themselves read these tables; nothing else states where a control is or how
// it looks. A new control gets its name in ui/controls.h and its row here; a
// new kind of control also a case in the Qt builder. The generic layout test
// (tests/ui/qt/qt_layout_test.cpp) then checks the built widgets against the row.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

#include "music/settings.h"
#include "search/search_request.h"
#include "text/text.h"
#include "ui/controls.h"
#include "ui/window_system.h"

namespace lirova::ui {

enum class ControlKind {
  Panel,          // a plain area in one colour
  PictureBox,     // a fixed picture
  Frame,          // a one-pixel outline with an optional fill
  FlatButton,     // a button in face colours, its text in the text colour
  PictureButton,  // a small button that is its picture
  Label,          // text without a background of its own
  ServiceTab,     // a clickable label on its own background; its text colour is the tab colour
  LineEdit,       // single-line edit box
  TextEdit,       // multi-line edit box with a vertical scroll bar
  ListView,       // report view with a header row
  EntryList,      // a plain list of one-line entries, one chosen
  MediaPlayer,    // the player strip with its own transport controls
  WebView,        // stands for a web view: it keeps the name and the place
  Timer,          // periodic event; not on screen
  ComboBox,       // one of a fixed list of choices
  SpinBox,        // a whole number within a range
  CheckBox,       // a tick box with its text beside it
};

enum class Picture { None, Emblem, MenuSymbol, MinimiseSymbol, CloseSymbol };

// What follows a control's designed text.
enum class TextFill {
  None,
  ServiceCaption,  // the caption of the service whose tab the control is (replaces the text)
  ApiHost,         // the Settings field api_host
  ContactNumber,   // the Settings field contact_number
};

// The events a control raises.
class EventSet {
 public:
  constexpr EventSet() = default;
  constexpr EventSet(std::initializer_list<EventKind> kinds) {
    for (const EventKind kind : kinds) bits_ |= bit(kind);
  }
  constexpr bool has(EventKind kind) const { return (bits_ & bit(kind)) != 0; }
  constexpr bool empty() const { return bits_ == 0; }

 private:
  static constexpr std::uint32_t bit(EventKind kind) { return std::uint32_t{1} << static_cast<int>(kind); }
  std::uint32_t bits_ = 0;
};

struct Box {
  int left = 0;  // relative to the parent
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Box&, const Box&) = default;
};

// The edges of its parent a control keeps its distance to as the window
// grows. Following left and right stretches it; following only the right
// moves it along; the same for top and bottom. At the designed size every
// control sits at its designed box whatever it follows.
struct Follow {
  bool left = true;
  bool top = true;
  bool right = false;
  bool bottom = false;
  friend bool operator==(const Follow&, const Follow&) = default;
};

inline constexpr Follow kFollowTopLeft{.left = true, .top = true, .right = false, .bottom = false};
inline constexpr Follow kFollowTopRight{.left = false, .top = true, .right = true, .bottom = false};
inline constexpr Follow kFollowTopStretched{.left = true, .top = true, .right = true, .bottom = false};
inline constexpr Follow kFollowBottomLeft{.left = true, .top = false, .right = false, .bottom = true};
inline constexpr Follow kFollowBottomRight{.left = false, .top = false, .right = true, .bottom = true};
inline constexpr Follow kFollowBottomStretched{.left = true, .top = false, .right = true, .bottom = true};
// Keeps its width and grows downwards.
inline constexpr Follow kFollowLeftColumn{.left = true, .top = true, .right = false, .bottom = true};
inline constexpr Follow kFollowAllEdges{.left = true, .top = true, .right = true, .bottom = true};

// A control that is one of `count` side by side, `gap` pixels apart, which
// share their row's width evenly; `place` counts from 0 at the left. The
// row as a whole follows the control's Follow.
struct WidthShare {
  int place = 0;
  int count = 0;  // 0: the control has its own width
  int gap = 0;
};

struct Font {
  int pixel_size = 12;
  bool bold = false;
};

struct ListColumn {
  std::string_view title;  // UTF-8
  int width = 0;
};

// One control. Rows come in creation order: a parent before its children,
// and among the children of one parent the first row lies at the bottom of
// the stack. Colours that are not given are the toolkit's.
struct ControlSpec {
  Control control;
  ControlKind kind = ControlKind::Panel;
  std::string_view parent;  // a control of the same window; empty for the window itself
  Box box;
  std::string_view text;         // UTF-8, as designed
  std::string_view placeholder;  // an edit box's hint, UTF-8: shown while it is empty, never its text
  TextFill fill = TextFill::None;
  std::optional<Rgb> text_colour;
  std::optional<Rgb> background;  // panel, edit box or tab background; a button's face; a frame's fill
  std::optional<Rgb> hover_face;  // a flat button's face under the mouse
  std::optional<Rgb> pressed_face;
  std::optional<Rgb> line_colour;  // a frame's outline
  std::optional<Rgb> halo;         // thin outline around a label's glyphs, to read over busy controls
  Font font;
  EventSet events;
  bool visible = true;
  bool takes_mouse = true;   // false: clicks go through to what lies underneath
  bool takes_focus = false;  // a button that takes the keyboard focus (others leave it where it is)
  bool framed = true;        // an edit box with a border of its own
  bool centred = false;      // label text centred
  bool word_wrap = false;
  int indent = 0;  // label text indent, pixels
  Picture picture = Picture::None;
  std::span<const ListColumn> columns;
  std::span<const std::string_view> choices;  // a combo box's items, UTF-8
  int low = 0;                                // a spin box's range
  int high = 0;
  int interval_ms = 0;               // timers
  std::string_view accessible_name;  // UTF-8; empty: the object name is read out
  Follow follow;
  WidthShare share;
};

// Where a window opens.
enum class Placement {
  AsDesigned,      // at its design position, until the logic moves it
  ScreenCentre,    // in the middle of the screen
  OverMainWindow,  // centred over the main window
};

struct WindowSpec {
  WindowId id;
  std::string_view object_name;
  std::string_view title;
  int width = 0;
  int height = 0;
  int drag_strip_height = 0;  // pressing and dragging in this top strip moves the window
  int design_left = 0;
  int design_top = 0;
  Placement placement = Placement::AsDesigned;
  std::span<const ControlSpec> controls;
  // The user can resize it; width x height is then its smallest size as
  // well as its first. Other windows keep their size.
  bool resizable = false;
};

const WindowSpec& window_spec(WindowId window);

// A box that follows edges of a parent grown by grown_width x grown_height
// (negative when it shrank) since the box was designed.
Box followed(const Box& designed, Follow follow, int grown_width, int grown_height);
// A control's box, relative to its parent, in its window at the given size:
// its parents follow their edges first, then the control its own.
Box laid_out(const ControlSpec& control_row, int window_width, int window_height);
// A window's size as the user may make it: at least its designed size for a
// resizable window, its designed size for any other.
struct WindowSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};
WindowSize allowed_size(const WindowSpec& window, int width, int height);
// The row of a control; null for a name that is no control of its window.
const ControlSpec* find_control_spec(Control control);
// The row of a control named in controls.h; one is always there.
const ControlSpec& control_spec(Control control);

// Which tab of the main window stands for which service.
struct ServiceTabRow {
  Control tab;
  std::string_view type_key;
};
// The service of a tab; null for a control that is no service tab.
const Service* service_of_tab(std::string_view control_name);
// The tab of a service; one is always there.
Control tab_of(const Service& service);

// The text a control shows when its window is created.
Text initial_text(const ControlSpec& control_row, const Settings& settings);
// The designed text of a control whose text depends on no setting.
Text design_text(Control control);

// A service tab's look: the logic switches it between these two.
inline constexpr Rgb kPlainTabColour{255, 255, 255};
inline constexpr Rgb kSelectedTabColour{0, 0, 0};

// The result list's height as designed, and once a query has filled it: it
// then ends where the load-more button begins, kFilledResultListTrim pixels
// above its laid-out bottom at any window size.
inline constexpr int kResultListHeight = 258;
inline constexpr int kFilledResultListHeight = 238;
inline constexpr int kFilledResultListTrim = kResultListHeight - kFilledResultListHeight;

// The result list's columns.
inline constexpr int kNumberColumn = 0;
inline constexpr int kTitleColumn = 1;
inline constexpr int kSingerColumn = 2;
inline constexpr int kAddressColumn = 3;
inline constexpr int kResultColumnCount = 4;

}  // namespace lirova::ui
