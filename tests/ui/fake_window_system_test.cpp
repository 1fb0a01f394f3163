// The fake must behave like a window system where the logic depends on it:
// event order around loading and destroying, focus events, message boxes.
#include "support/fake_window_system.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/control_tables.h"

namespace lirova::ui {
namespace {

namespace mw = main_window;

struct Recorder : EventSink {
  FakeWindowSystem* ws = nullptr;
  std::vector<std::string> seen;
  void handle(const Event& event) override {
    std::string entry = std::to_string(static_cast<int>(event.kind)) + ":" + std::string(event.control);
    // What the handler sees of the window at the moment of the event.
    entry += ws->window_exists(event.window) ? "+" : "-";
    seen.push_back(entry);
  }
};

TEST(FakeWindowSystem, LoadAndDestroyDeliverEventsWhileTheWindowExists) {
  FakeWindowSystem ws;
  Recorder recorder;
  recorder.ws = &ws;
  ws.set_sink(&recorder);

  ws.destroy_window(WindowId::About);  // not there: nothing happens
  ws.load_window(WindowId::About);
  ws.destroy_window(WindowId::About);
  ws.destroy_window(WindowId::About);

  const std::vector<std::string> expected = {
      std::to_string(static_cast<int>(EventKind::Created)) + ":+",
      std::to_string(static_cast<int>(EventKind::AboutToBeDestroyed)) + ":+",
  };
  EXPECT_EQ(recorder.seen, expected);
  EXPECT_FALSE(ws.window_exists(WindowId::About));
  EXPECT_FALSE(ws.has_control(about_window::close_button));
  EXPECT_FALSE(ws.event_loop_ended());
}

TEST(FakeWindowSystem, EveryWindowStartsWithTheControlsOfItsTable) {
  Settings settings;
  settings.api_host = "music.example";
  settings.contact_number = "123456789";
  FakeWindowSystem ws(settings);
  for (const WindowId window :
       {WindowId::Main, WindowId::MenuPopup, WindowId::About, WindowId::Feedback, WindowId::Settings}) {
    ws.load_window(window);
    const WindowSpec& design = window_spec(window);
    EXPECT_EQ(ws.window_width(window), design.width);
    for (const ControlSpec& control_row : design.controls) {
      SCOPED_TRACE(std::string(control_row.control.name));
      ASSERT_TRUE(ws.has_control(control_row.control));
      EXPECT_EQ(ws.text(control_row.control), initial_text(control_row, settings));
      EXPECT_EQ(ws.control(control_row.control).visible, control_row.visible);
      EXPECT_EQ(ws.control(control_row.control).height, control_row.box.height);
      if (control_row.kind == ControlKind::ServiceTab) {
        EXPECT_EQ(ws.control(control_row.control).tab_style, kPlainTabStyle);
        EXPECT_EQ(ws.control(control_row.control).tab_colour, kPlainTabColour);
      }
    }
  }
  // Settings fill the site line and the contact line; the tabs show the services' captions.
  EXPECT_EQ(ws.text(mw::site_line), gbk("    vudariviz") + std::string(14, ' ') + "music.example");
  EXPECT_EQ(ws.text(about_window::qq_label), gbk("   QQ：123456789"));
  EXPECT_EQ(ws.text(mw::qq_tab), gbk("Ｑ  Ｑ"));
  // Lefts are in window coordinates, also inside the content area.
  EXPECT_EQ(ws.control_left(mw::menu_button), 682);
  EXPECT_EQ(ws.control_left(mw::search_button), 648);
  EXPECT_EQ(ws.control_left(mw::download_page), 472);
  EXPECT_TRUE(ws.rows(mw::result_list).empty());
  EXPECT_EQ(ws.result_list().selected_row(), -1);

  ws.destroy_window(WindowId::Main);
  EXPECT_TRUE(ws.event_loop_ended());
}

TEST(FakeWindowSystem, FocusMovesSendOutThenIn) {
  FakeWindowSystem ws;
  ws.load_window(WindowId::Main);
  Recorder recorder;
  recorder.ws = &ws;
  ws.set_sink(&recorder);

  ws.set_focus(mw::search_box);
  ws.set_focus(mw::search_box);  // no move, no event
  ws.set_focus(mw::search_button);

  const auto in = std::to_string(static_cast<int>(EventKind::FocusIn));
  const auto out = std::to_string(static_cast<int>(EventKind::FocusOut));
  const std::vector<std::string> expected = {in + ":编辑框1+", out + ":编辑框1+", in + ":超级按钮1+"};
  EXPECT_EQ(recorder.seen, expected);
  EXPECT_TRUE(ws.has_focus(mw::search_button));
  EXPECT_EQ(ws.focus_history().size(), 2u);
}

// As in the real one: a handler does not wait for its box; once the user
// has closed it, its continuation runs before work that came back meanwhile.
TEST(FakeWindowSystem, AMessageBoxClosesOnceTheHandlerReturnsAheadOfWorkThatCameBack) {
  FakeWindowSystem ws;
  ws.load_window(WindowId::Main);
  std::vector<std::string> order;
  struct Handler : EventSink {
    std::function<void()> run;
    void handle(const Event&) override { run(); }
  } handler;
  handler.run = [&] {
    ws.background().run([&] { return std::function<void()>([&] { order.push_back("work"); }); });
    ws.dialogs().message_box("a", [&] { order.push_back("closed"); });
    order.push_back("handler done");
  };
  ws.set_sink(&handler);
  ws.click(mw::search_button);
  EXPECT_EQ(order, (std::vector<std::string>{"handler done", "closed", "work"}));
  EXPECT_EQ(ws.message_boxes(), std::vector<Text>{"a"});
}

TEST(FakeWindowSystem, UnknownControlsAreCollectedNotInvented) {
  FakeWindowSystem ws;
  ws.load_window(WindowId::Main);
  ws.set_text(Control{WindowId::Main, "编辑框9"}, "x");
  ws.set_text(about_window::close_button, "x");  // window not loaded: ignored quietly
  ASSERT_EQ(ws.unknown_controls().size(), 1u);
  EXPECT_EQ(ws.unknown_controls()[0].name, "编辑框9");
  EXPECT_EQ(ws.text(Control{WindowId::Main, "编辑框9"}), "");
}

}  // namespace
}  // namespace lirova::ui
