// The popup menu and the About window against the in-memory window system.
#include "ui/menu_about.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/fake_window_system.h"
#include "ui/controls.h"

namespace lirova::ui {
namespace {

using Log = std::vector<std::string>;

// Routes the popup's and the About window's events as the application does.
struct Router : EventSink {
  // Null until the fixture's constructor sets it. handle() dereferences it without a check, so it
  // has to be set before the router becomes the sink.
  WindowSystem* ws = nullptr;
  // The window named in the event picks the handler. Events of other windows, Main among them, are
  // dropped here, so the tests see only what the popup and About handlers do.
  void handle(const Event& event) override {
    if (event.window == WindowId::MenuPopup) handle_menu_popup_event(*ws, event);
    if (event.window == WindowId::About) handle_about_event(*ws, event);
  }
};

// The number ends up in the QQ row of the About window, where AboutUsHandsOverFromTheMainWindow
// looks for it.
Settings with_contact_number() {
  Settings settings;
  settings.contact_number = "123456789";
  return settings;
}

class MenuAboutTest : public ::testing::Test {
 protected:
  // The router gets its window system before it is installed as the sink, so an event raised while
  // Main loads would already find a valid pointer.
  MenuAboutTest() {
    router_.ws = &ws_;
    ws_.set_sink(&router_);
    ws_.load_window(WindowId::Main);
  }

  // The window operations from now on.
  Log log_from_here() const { return Log(ws_.window_log().begin() + mark_, ws_.window_log().end()); }
  // Keeps an index into the log, not an iterator, so it still holds after more operations are
  // appended. A test calls it just before the step it wants to judge.
  void mark() { mark_ = ws_.window_log().size(); }

  // Goes through the popup's button instead of loading About directly, so Main is already disabled
  // and hidden when a test starts from here.
  void open_about() {
    open_menu_popup(ws_);
    ws_.click(menu_popup::about_button);
  }

  FakeWindowSystem ws_{with_contact_number()};
  Router router_;
  std::size_t mark_ = 0;
};

TEST_F(MenuAboutTest, PopupOpensUnderTheMenuButtonAfterPullingTheMainWindowOnScreen) {
  // The cases are built from the window's real width, so they still hit the screen edge exactly if
  // the layout of Main changes.
  const int width = ws_.window_width(WindowId::Main);
  const int menu_left = ws_.control_left(main_window::menu_button);
  struct Case {
    const char* what;
    int screen;
    int main_left;
    int expected_main_left;
  };
  // In the first case the right edge lies at 1566 on a 1366 wide screen, so Main moves left by
  // 200. Only the right side is corrected: a left of -50 stays as it is.
  const Case cases[] = {
      {"sticking out", 1366, 1366 - width + 200, 1366 - width},
      {"one pixel out", 1366, 1366 - width + 1, 1366 - width},
      {"flush with the edge", 1366, 1366 - width, 1366 - width},
      {"inside", 1920, 200, 200},
      {"partly off the left edge", 1920, -50, -50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ws_.set_screen_width(c.screen);
    ws_.set_window_left(WindowId::Main, c.main_left);
    ws_.set_window_top(WindowId::Main, 140);
    mark();

    open_menu_popup(ws_);

    const Log log = log_from_here();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "load MenuPopup");
    const bool moved = c.expected_main_left != c.main_left;
    // A window that already fits must not be moved at all, not even to the place it has; the flush
    // case expects no "left Main" entry.
    EXPECT_EQ(std::count(log.begin(), log.end(), "left Main " + std::to_string(c.expected_main_left)), moved ? 1 : 0);
    EXPECT_EQ(ws_.window(WindowId::Main).left, c.expected_main_left);
    // The popup's place follows from where Main ends up, not from where it was. In the "inside"
    // case that is 200 + menu_left - 52, and its top is 140 + 30 = 170.
    EXPECT_EQ(ws_.window(WindowId::MenuPopup).left, c.expected_main_left + menu_left - 52);
    EXPECT_EQ(ws_.window(WindowId::MenuPopup).top, 170);
    // The popup is removed so that the next case loads it afresh and again finds "load MenuPopup"
    // first in its log.
    ws_.destroy_window(WindowId::MenuPopup);
  }
}

TEST_F(MenuAboutTest, AboutUsHandsOverFromTheMainWindow) {
  open_menu_popup(ws_);
  mark();
  ws_.click(menu_popup::about_button);

  // The order is part of the check: Main is disabled and hidden before About loads, and the popup
  // whose button was clicked goes last.
  EXPECT_EQ(log_from_here(), (Log{"disable Main", "hide Main", "load About", "destroy MenuPopup"}));
  EXPECT_FALSE(ws_.window(WindowId::Main).visible);
  EXPECT_FALSE(ws_.window(WindowId::Main).enabled);
  EXPECT_TRUE(ws_.window_exists(WindowId::About));
  EXPECT_FALSE(ws_.window_exists(WindowId::MenuPopup));
  EXPECT_EQ(ws_.text(about_window::qq_label), gbk("   QQ：123456789"));
}

TEST_F(MenuAboutTest, JoinButtonsAndLostActivationOnlyCloseThePopup) {
  const struct {
    const char* what;
    // Whole events are listed because losing activation comes from no control, so it cannot be
    // produced with click(). Its control name stays empty.
    Event event;
  } cases[] = {
      {"first 加入我们", {EventKind::Clicked, WindowId::MenuPopup, menu_popup::join_us_button.name}},
      {"second 加入我们", {EventKind::Clicked, WindowId::MenuPopup, menu_popup::second_join_us_button.name}},
      {"deactivated", {EventKind::Deactivated, WindowId::MenuPopup, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    open_menu_popup(ws_);
    EXPECT_EQ(ws_.text(menu_popup::join_us_button), gbk("加入我们"));
    EXPECT_EQ(ws_.text(menu_popup::second_join_us_button), gbk("加入我们"));
    mark();
    ws_.fire(c.event);
    EXPECT_EQ(log_from_here(), (Log{"destroy MenuPopup"}));
    EXPECT_TRUE(ws_.window(WindowId::Main).visible);
    EXPECT_TRUE(ws_.window(WindowId::Main).enabled);
    EXPECT_EQ(ws_.message_boxes().size(), 0u);
  }
}

TEST_F(MenuAboutTest, ClosingAboutGivesTheMainWindowBack) {
  open_about();
  mark();
  ws_.click(about_window::close_button);

  // About is destroyed first, and Main is enabled before it is shown, so it never appears in a
  // state that takes no input.
  EXPECT_EQ(log_from_here(), (Log{"destroy About", "enable Main", "show Main"}));
  EXPECT_TRUE(ws_.window(WindowId::Main).visible);
  EXPECT_TRUE(ws_.window(WindowId::Main).enabled);
}

TEST_F(MenuAboutTest, FeedbackRowHidesAboutAndKeepsTheMainWindowHidden) {
  open_about();
  mark();
  ws_.press(about_window::feedback_link);

  // Unlike the close button, this row keeps About loaded, only hidden and disabled. Main stays as
  // open_about() left it, so neither window shows behind Feedback.
  EXPECT_EQ(log_from_here(), (Log{"hide About", "disable About", "load Feedback"}));
  EXPECT_FALSE(ws_.window(WindowId::About).visible);
  EXPECT_FALSE(ws_.window(WindowId::About).enabled);
  EXPECT_FALSE(ws_.window(WindowId::Main).visible);
  EXPECT_FALSE(ws_.window(WindowId::Main).enabled);
}

TEST_F(MenuAboutTest, OtherRowsOfAboutDoNothing) {
  open_about();
  mark();
  // Both kinds of input are tried on each row because the feedback row answers to a press and the
  // close button to a click.
  for (Control label : {about_window::news_label, about_window::site_label, about_window::share_label,
                        about_window::qq_label, about_window::name_arrow}) {
    ws_.press(label);
    ws_.click(label);
  }
  EXPECT_EQ(log_from_here(), Log{});
}

}  // namespace
}  // namespace lirova::ui
