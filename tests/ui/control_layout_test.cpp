// How the controls follow the window's edges as it is resized: at the
// designed size nothing moves; larger, each control keeps the edges its row
// names and the service tabs share their row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_window_system.h"
#include "ui/control_tables.h"
#include "ui/controls.h"

namespace lirova::ui {

// Googletest finds this by argument-dependent lookup, so it has to sit in Box's own namespace,
// outside the unnamed one; failures then print the four numbers instead of raw bytes.
void PrintTo(const Box& box, std::ostream* out) {
  *out << "{" << box.left << ", " << box.top << ", " << box.width << ", " << box.height << "}";
}

namespace {

namespace mw = main_window;

// The designed-size test covers just the windows named here, so a new window must be added by
// hand.
constexpr WindowId kWindows[] = {WindowId::Main, WindowId::MenuPopup, WindowId::About, WindowId::Feedback};

// The box in window coordinates.
Box in_window(Control control, int width, int height) {
  // laid_out() gives a box relative to its parent, so the walk adds each parent's left and top,
  // laid out at the same window size, until a control with no parent is reached. Width and height
  // stay the control's own.
  const ControlSpec& control_row = control_spec(control);
  Box box = laid_out(control_row, width, height);
  for (std::string_view parent = control_row.parent; !parent.empty();) {
    const ControlSpec& up = control_spec(Control{control.window, parent});
    const Box parent_box = laid_out(up, width, height);
    box.left += parent_box.left;
    box.top += parent_box.top;
    parent = up.parent;
  }
  return box;
}

TEST(ControlLayout, AtTheDesignedSizeEveryControlIsWhereItsRowPutsIt) {
  for (const WindowId window : kWindows) {
    const WindowSpec& design = window_spec(window);
    for (const ControlSpec& control_row : design.controls) {
      SCOPED_TRACE(std::string(control_row.control.name));
      EXPECT_EQ(laid_out(control_row, design.width, design.height), control_row.box);
    }
  }
}

TEST(ControlLayout, FollowedEdgesMoveOrStretchTheBox) {
  const Box box{10, 20, 100, 50};
  struct Case {
    const char* name;
    Follow follow;
    Box expected;
  };
  // The parent grows by 30 across and 7 down. Following only the far edge moves the box, left 10
  // to 40; following both opposite edges keeps left and makes width 100 into 130. Down works
  // alike, with 20 to 27 or 50 to 57.
  const Case cases[] = {
      {"top left stays", kFollowTopLeft, {10, 20, 100, 50}},
      {"top right moves across", kFollowTopRight, {40, 20, 100, 50}},
      {"stretched across", kFollowTopStretched, {10, 20, 130, 50}},
      {"bottom left moves down", kFollowBottomLeft, {10, 27, 100, 50}},
      {"bottom right moves both ways", kFollowBottomRight, {40, 27, 100, 50}},
      {"every edge stretches both ways", kFollowAllEdges, {10, 20, 130, 57}},
      {"a column grows down only", kFollowLeftColumn, {10, 20, 100, 57}},
  };
  for (const Case& c : cases) EXPECT_EQ(followed(box, c.follow, 30, 7), c.expected) << c.name;
  // A parent smaller than designed never gives a negative size.
  EXPECT_EQ(followed(box, kFollowAllEdges, -500, -500), (Box{10, 20, 0, 0}));
}

// Literal places at 1200 x 800, 423 wider and 373 taller than designed.
TEST(ControlLayout, TheMainWindowAt1200By800) {
  // The numbers are written out rather than derived from the tables, so a changed row shows up
  // here. The search button, for example, moves from left 648 to 648 + 423 = 1071, and the result
  // list's height grows from 258 to 258 + 373 = 631.
  struct Case {
    Control control;
    Box expected;  // in window coordinates
  };
  const Case cases[] = {
      {mw::result_list, {8, 106, 1183, 631}},       {mw::window_face, {0, 0, 1200, 800}},
      {mw::content_face, {1, 32, 1198, 738}},       {mw::close_button, {1167, 5, 24, 24}},
      {mw::minimise_button, {1136, 5, 24, 24}},     {mw::menu_button, {1105, 5, 24, 24}},
      {mw::all_services_tab, {967, 5, 120, 24}},    {mw::title_label, {16, 3, 144, 24}},
      {mw::clock_line, {264, 8, 671, 16}},          {mw::search_box, {16, 35, 1047, 24}},
      {mw::search_frame, {8, 34, 1056, 26}},        {mw::search_button, {1071, 34, 120, 26}},
      {mw::netease_tab, {8, 73, 190, 24}},          {mw::qq_tab, {206, 73, 191, 24}},
      {mw::baidu_tab, {1000, 73, 191, 24}},         {mw::load_more_button, {8, 717, 1183, 24}},
      {mw::player_strip, {7, 738, 1143, 32}},       {mw::status_line, {232, 737, 895, 32}},
      {mw::download_button, {1150, 738, 41, 32}},   {mw::site_line, {0, 773, 504, 24}},
      {mw::join_group_button, {1128, 769, 64, 30}}, {mw::library_entries, {8, 106, 150, 631}},
      {mw::library_filter, {164, 106, 1027, 24}},   {mw::library_songs, {164, 134, 1027, 603}},
      {mw::downloads_area, {164, 106, 1027, 631}},
  };
  for (const Case& c : cases) EXPECT_EQ(in_window(c.control, 1200, 800), c.expected) << c.control.name;
}

TEST(ControlLayout, TheServiceTabsShareTheirRowAtAnyWidth) {
  const Control tabs[] = {mw::netease_tab, mw::qq_tab, mw::kugou_tab, mw::kuwo_tab, mw::xiami_tab, mw::baidu_tab};
  for (const int width : {777, 778, 781, 800, 1000, 1201, 1920, 3841}) {
    SCOPED_TRACE(width);
    int smallest = width;
    int largest = 0;
    for (std::size_t i = 0; i < std::size(tabs); ++i) {
      const Box box = in_window(tabs[i], width, 600);
      const Box before = i == 0 ? Box{0, 0, 0, 0} : in_window(tabs[i - 1], width, 600);
      // The tabs run from 8 to width - 9 with five gaps of 8, leaving width - 57 for six. At 777
      // that is 720, 120 each; at 1200 it is 1143, so widths of 190 and 191 mix, and the row still
      // ends exactly at 1191.
      EXPECT_EQ(box.left, i == 0 ? 8 : before.left + before.width + 8) << i;
      if (i + 1 == std::size(tabs)) {
        EXPECT_EQ(box.left + box.width, width - 9) << "ends under the 查询 button's right";
      }
      smallest = std::min(smallest, box.width);
      largest = std::max(largest, box.width);
    }
    EXPECT_LE(largest - smallest, 1) << "evenly";
  }
}

TEST(ControlLayout, EveryControlStaysInsideTheWindowAndTheFilledListMeetsLoadMore) {
  for (const auto& [width, height] :
       {std::pair{777, 427}, std::pair{800, 430}, std::pair{1366, 768}, std::pair{1920, 1080}, std::pair{3840, 2160}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    for (const ControlSpec& control_row : window_spec(WindowId::Main).controls) {
      if (control_row.kind == ControlKind::Timer) continue;
      const Box box = in_window(control_row.control, width, height);
      EXPECT_GE(box.left, 0) << control_row.control.name;
      EXPECT_GE(box.top, 0) << control_row.control.name;
      EXPECT_LE(box.left + box.width, width) << control_row.control.name;
      EXPECT_LE(box.top + box.height, height) << control_row.control.name;
    }
    const Box list = in_window(mw::result_list, width, height);
    // The untrimmed list reaches under the load-more button; giving up the trim makes its bottom
    // the button's top. At 1200 by 800 the list ends at 106 + 631 = 737 and the button begins at
    // 717.
    EXPECT_EQ(list.top + list.height - kFilledResultListTrim, in_window(mw::load_more_button, width, height).top);
    // The status line keeps over the player strip, clear of 下载.
    const Box strip = in_window(mw::player_strip, width, height);
    const Box status = in_window(mw::status_line, width, height);
    // At 1200 by 800 the status line ends at 232 + 895 = 1127, inside the strip's end at 1150,
    // where the download button begins; touching there is allowed.
    EXPECT_LT(status.left + status.width, strip.left + strip.width);
    EXPECT_LE(strip.left + strip.width, in_window(mw::download_button, width, height).left);
  }
}

TEST(ControlLayout, OnlyTheMainWindowResizesAndNeverBelowItsDesignedSize) {
  const WindowSpec& main = window_spec(WindowId::Main);
  // Width and height are held separately: 500 by 900 gets the least width but keeps its height.
  EXPECT_EQ(allowed_size(main, 500, 300), (WindowSize{777, 427}));
  EXPECT_EQ(allowed_size(main, 500, 900), (WindowSize{777, 900}));
  EXPECT_EQ(allowed_size(main, 1200, 800), (WindowSize{1200, 800}));
  for (const WindowId window : {WindowId::MenuPopup, WindowId::About, WindowId::Feedback}) {
    const WindowSpec& design = window_spec(window);
    EXPECT_EQ(allowed_size(design, 1200, 800), (WindowSize{design.width, design.height}));
  }
}

TEST(FakeWindowResize, ControlsFollowAndTheShortenedListKeepsItsTrim) {
  FakeWindowSystem ws;
  ws.load_window(WindowId::Main);
  ws.load_window(WindowId::About);
  ws.shorten_control(mw::result_list, kFilledResultListTrim);
  EXPECT_EQ(ws.control(mw::result_list).height, kFilledResultListHeight);

  ws.resize_window(WindowId::Main, 1200, 800);
  EXPECT_EQ(ws.window(WindowId::Main).width, 1200);
  EXPECT_EQ(ws.window(WindowId::Main).height, 800);
  // The trim is taken again from the new layout height after a resize, not just once from the old
  // one, or the list would cover the button.
  EXPECT_EQ(ws.control(mw::result_list).height, 631 - kFilledResultListTrim);
  EXPECT_EQ(ws.control(mw::result_list).width, 1183);
  EXPECT_EQ(ws.control_left(mw::close_button), 1167);
  EXPECT_EQ(ws.control(mw::search_button).top, 34);
  EXPECT_EQ(ws.control_left(mw::search_button), 1071);

  ws.resize_window(WindowId::Main, 100, 100);  // held at the smallest size
  EXPECT_EQ(ws.window_width(WindowId::Main), 777);
  EXPECT_EQ(ws.control(mw::result_list).height, kFilledResultListHeight);
  // Each call replaces the earlier trim instead of adding to it, so shortening by 0 gives the full
  // height back.
  ws.shorten_control(mw::result_list, 0);
  EXPECT_EQ(ws.control(mw::result_list).height, kResultListHeight);

  ws.resize_window(WindowId::About, 1000, 1000);  // a fixed window keeps its size
  EXPECT_EQ(ws.window_width(WindowId::About), window_spec(WindowId::About).width);
}

}  // namespace
}  // namespace lirova::ui
