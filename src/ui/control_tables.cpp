/*
 * Describes the application's windows as constant tables and answers questions about them: which
 * row belongs to a window or control, where a control lies once its window has grown, which
 * service a tab stands for and what text a control starts with. kWindows ties a window to its
 * control table, and lookups scan from there. Layout works from the outside in: laid_out first
 * finds how much the parent has grown, then applies the control's own follow rule and, for the
 * service tabs, its share of the row. The functions here change no state, so sizes and settings
 * have to be passed in again whenever they change.
 */
#include "ui/control_tables.h"

#include <algorithm>

#include "music/all_services_search.h"
#include "search/search_request.h"

// The rows name only the fields that differ from the defaults; GCC 12 warns
// about every designated initializer that leaves a field out.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace lirova::ui {
namespace {

namespace mw = main_window::designer;
namespace mp = menu_popup::designer;
namespace aw = about_window::designer;
namespace fw = feedback_window::designer;
namespace sw = settings_window::designer;

using enum ControlKind;

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kLightGrey{192, 192, 192};
// Deep enough that white text and the green clock read on it.
constexpr Rgb kTitleStrip{91, 91, 137};
constexpr Rgb kWindowGrey{245, 245, 245};
// Face colours of the title strips' "×" buttons.
constexpr Rgb kCloseHover{232, 17, 35};
constexpr Rgb kClosePressed{185, 86, 94};
// A shade darker than the main window's title strip, so the menu stands out
// from the window it drops from.
constexpr Rgb kMenuFace{84, 84, 136};
constexpr Rgb kMenuHover{111, 111, 173};
constexpr Rgb kMenuPressed{66, 66, 108};
constexpr Rgb kAboutRowLine{220, 220, 220};
// The go buttons (查询, 提交反馈): white text reads on each face.
constexpr Rgb kGoFace{0, 130, 130};
constexpr Rgb kGoHover{2, 127, 162};
constexpr Rgb kGoPressed{2, 123, 182};

constexpr EventSet kClicked{EventKind::Clicked};
constexpr EventSet kLeftPressed{EventKind::LeftPressed};
// A service tab is pressed by the mouse, or by Enter once Tab has reached it.
constexpr EventSet kTabEvents{EventKind::LeftPressed, EventKind::KeyPressed};
// The six service tabs share the width of their row.
constexpr WidthShare kServiceTabRow(int place) { return {.place = place, .count = 6, .gap = 8}; }

// The tables are laid out a control a line, as a table reads; the
// formatter would put every field on a line of its own.
// clang-format off
constexpr ListColumn kResultColumns[kResultColumnCount] = {
    {"序号", 50}, {"歌曲名称", 150}, {"歌手名称", 150}, {"下载地址", 410}};

// The widths add up to 604, the design width of 超级列表框2, while those of kResultColumns add up to
// 760 for 超级列表框1. A column can be widened without overrunning its list only by taking the room
// from another.
constexpr ListColumn kLibraryColumns[kResultColumnCount] = {
    {"序号", 50}, {"歌曲名称", 170}, {"歌手名称", 130}, {"下载地址", 254}};

// A box is measured from the corner of the parent named in its row, or from the window's corner
// when no parent is named. Controls with different parents can still have to line up: the frame
// 外形框1 lies at 1 + 7 = 8 and 32 + 2 = 34 in the window, 633 by 26, and the unframed 编辑框1 at 16,
// 35, 624 by 24, ends one pixel inside it. The library controls fill the result list's area: 150
// for the entries, a gap of 6 and 604 for the songs make 760. Move such groups together.
constexpr ControlSpec kMainControls[] = {
    {.control = mw::图片框2, .kind = Panel, .box = {0, 0, 777, 427}, .background = kTitleStrip,
     .accessible_name = "Lirova", .follow = kFollowAllEdges},
    {.control = mw::最小化, .kind = PictureButton, .parent = mw::图片框2.name, .box = {713, 5, 24, 24},
     .events = kClicked, .picture = Picture::MinimiseSymbol, .accessible_name = "最小化", .follow = kFollowTopRight},
    {.control = mw::关闭, .kind = PictureButton, .parent = mw::图片框2.name, .box = {744, 5, 24, 24},
     .events = kClicked, .picture = Picture::CloseSymbol, .accessible_name = "关闭", .follow = kFollowTopRight},
    {.control = mw::菜单, .kind = PictureButton, .parent = mw::图片框2.name, .box = {682, 5, 24, 24},
     .events = kClicked, .picture = Picture::MenuSymbol, .accessible_name = "菜单", .follow = kFollowTopRight},
    {.control = mw::图片框3, .kind = Panel, .parent = mw::图片框2.name, .box = {1, 32, 775, 365},
     .background = Rgb{216, 214, 182}, .accessible_name = "搜索与结果", .follow = kFollowAllEdges},
    {.control = mw::外形框1, .kind = Frame, .parent = mw::图片框3.name, .box = {7, 2, 633, 26}, .background = kWhite,
     .line_colour = kLightGrey, .accessible_name = "搜索框边框", .follow = kFollowTopStretched},
    {.control = mw::超级按钮1, .kind = FlatButton, .parent = mw::图片框3.name, .box = {647, 2, 120, 26}, .text = "查询",
     .text_colour = kWhite, .background = kGoFace, .hover_face = kGoHover,
     .pressed_face = kGoPressed, .events = kClicked, .follow = kFollowTopRight},
    {.control = mw::超级按钮2, .kind = FlatButton, .parent = mw::图片框3.name, .box = {7, 312, 760, 24},
     .text = "加载更多", .text_colour = kWhite, .background = Rgb{183, 92, 0}, .hover_face = Rgb{160, 80, 0},
     .pressed_face = Rgb{183, 92, 0}, .events = kClicked, .follow = kFollowBottomStretched},
    // The designer's download web view keeps its place; downloads go through the downloads role.
    {.control = mw::超文本浏览框1, .kind = WebView, .parent = mw::图片框3.name, .box = {471, 112, 280, 200},
     .accessible_name = "下载页"},
    {.control = mw::透明标签2, .kind = Label, .parent = mw::图片框2.name, .box = {0, 400, 504, 24},
     .text = "    vudariviz              ", .fill = TextFill::ApiHost, .text_colour = kWhite,
     .follow = kFollowBottomLeft},
    {.control = mw::超级按钮3, .kind = FlatButton, .parent = mw::图片框2.name, .box = {727, 365, 41, 32}, .text = "下载",
     .text_colour = kWhite, .background = Rgb{78, 121, 154}, .hover_face = Rgb{64, 100, 128},
     .pressed_face = Rgb{78, 121, 154}, .events = kClicked, .follow = kFollowBottomRight},
    {.control = mw::透明标签5, .kind = Label, .parent = mw::图片框2.name, .box = {264, 8, 248, 16},
     .text_colour = Rgb{0, 255, 0}, .takes_mouse = false, .centred = true, .accessible_name = "时钟", .follow = kFollowTopStretched},
    {.control = mw::时钟1, .kind = Timer, .parent = mw::图片框2.name, .events = {EventKind::Timer}, .interval_ms = 1000},
    // The join-group web view: the page opens in the desktop browser.
    {.control = mw::超文本浏览框2, .kind = WebView, .parent = mw::图片框2.name, .box = {456, 400, 48, 24},
     .visible = false, .accessible_name = "加群页", .follow = kFollowBottomLeft},
    {.control = mw::超级按钮4, .kind = FlatButton, .parent = mw::图片框2.name, .box = {705, 396, 64, 30},
     .text = "加入QQ群", .text_colour = kWhite, .background = Rgb{206, 64, 103}, .hover_face = Rgb{220, 0, 0},
     .pressed_face = Rgb{200, 0, 200}, .events = kClicked, .follow = kFollowBottomRight},
    {.control = mw::编辑框1, .kind = LineEdit, .box = {16, 35, 624, 24}, .text_colour = kBlack,
     .background = kWhite, .font = {14},
     .events = {EventKind::KeyPressed, EventKind::FocusIn, EventKind::FocusOut}, .framed = false,
     .accessible_name = "搜索歌曲", .follow = kFollowTopStretched},
    {.control = mw::网易, .kind = ServiceTab, .box = {8, 73, 120, 24}, .fill = TextFill::ServiceCaption,
     .text_colour = kPlainTabColour, .background = Rgb{176, 89, 133}, .events = kTabEvents, .accessible_name = "网易", .follow = kFollowTopStretched,
     .share = kServiceTabRow(0)},
    {.control = mw::QQ, .kind = ServiceTab, .box = {136, 73, 120, 24}, .fill = TextFill::ServiceCaption,
     .text_colour = kPlainTabColour, .background = Rgb{100, 124, 100}, .events = kTabEvents, .accessible_name = "QQ", .follow = kFollowTopStretched,
     .share = kServiceTabRow(1)},
    {.control = mw::酷狗, .kind = ServiceTab, .box = {264, 73, 120, 24}, .fill = TextFill::ServiceCaption,
     .text_colour = kPlainTabColour, .background = Rgb{0, 117, 220}, .events = kTabEvents, .accessible_name = "酷狗", .follow = kFollowTopStretched,
     .share = kServiceTabRow(2)},
    {.control = mw::酷我, .kind = ServiceTab, .box = {392, 73, 120, 24}, .fill = TextFill::ServiceCaption,
     .text_colour = kPlainTabColour, .background = Rgb{184, 93, 0}, .events = kTabEvents, .accessible_name = "酷我", .follow = kFollowTopStretched,
     .share = kServiceTabRow(3)},
    {.control = mw::虾米, .kind = ServiceTab, .box = {520, 73, 120, 24}, .fill = TextFill::ServiceCaption,
     .text_colour = kPlainTabColour, .background = Rgb{16, 136, 16}, .events = kTabEvents, .accessible_name = "虾米", .follow = kFollowTopStretched,
     .share = kServiceTabRow(4)},
    {.control = mw::百度, .kind = ServiceTab, .box = {648, 73, 120, 24}, .fill = TextFill::ServiceCaption,
     .text_colour = kPlainTabColour, .background = Rgb{122, 122, 0}, .events = kTabEvents, .accessible_name = "百度", .follow = kFollowTopStretched,
     .share = kServiceTabRow(5)},
    // Searches every service at once; it lies in the title strip, the only room left beside the tabs' row.
    {.control = mw::全部, .kind = ServiceTab, .box = {544, 5, 120, 24}, .fill = TextFill::ServiceCaption,
     .text_colour = kPlainTabColour, .background = Rgb{111, 111, 176}, .events = kTabEvents, .accessible_name = "全部", .follow = kFollowTopRight},
    // Its context menu keeps the song playing in 我喜欢.
    {.control = mw::播放器1, .kind = MediaPlayer, .box = {7, 365, 720, 32}, .events = {EventKind::ContextMenu},
     .accessible_name = "播放器", .follow = kFollowBottomStretched},
    {.control = mw::超级列表框1, .kind = ListView, .box = {8, 106, 760, kResultListHeight},
     .events = {EventKind::DoubleClicked, EventKind::KeyPressed, EventKind::ContextMenu},
     .columns = kResultColumns, .accessible_name = "搜索结果", .follow = kFollowAllEdges},
    // The status line lies over the player strip; clicks go through to the
    // player's own controls.
    {.control = mw::透明标签1, .kind = Label, .box = {232, 364, 472, 32}, .text_colour = Rgb{255, 83, 83},
     .halo = Rgb{40, 40, 40}, .font = {13, true}, .takes_mouse = false, .follow = kFollowBottomStretched},
    {.control = mw::透明标签3, .kind = Label, .box = {16, 3, 144, 24}, .text = "LirovaV2.0", .text_colour = kWhite,
     .font = {14}, .takes_mouse = false},
    // "我的": the library in the list area, hidden until the user opens it.
    {.control = mw::列表框1, .kind = EntryList, .box = {8, 106, 150, kResultListHeight},
     .events = {EventKind::Chosen, EventKind::ContextMenu}, .visible = false, .accessible_name = "我的列表",
     .follow = kFollowLeftColumn},
    {.control = mw::编辑框2, .kind = LineEdit, .box = {164, 106, 604, 24}, .placeholder = "在列表中查找",
     .text_colour = kBlack, .background = kWhite, .events = {EventKind::TextChanged}, .visible = false,
     .accessible_name = "在列表中查找", .follow = kFollowTopStretched},
    {.control = mw::超级列表框2, .kind = ListView, .box = {164, 134, 604, kResultListHeight - 28},
     .events = {EventKind::DoubleClicked, EventKind::KeyPressed, EventKind::ContextMenu, EventKind::RowsDropped},
     .visible = false, .columns = kLibraryColumns, .accessible_name = "列表中的歌曲", .follow = kFollowAllEdges},
    // "我的"'s 下载: the downloads view takes the filter's and the songs' place.
    {.control = mw::图片框4, .kind = Panel, .box = {164, 106, 604, kResultListHeight}, .visible = false,
     .accessible_name = "下载列表", .follow = kFollowAllEdges},
};

// Six buttons of 46 fill the popup's height of 276, so another button needs a taller panel and a
// taller window row in kWindows. The first button is placed in the panel and the others in the
// window; the numbers still line up because the panel starts at 0, 0.
constexpr ControlSpec kMenuPopupControls[] = {
    {.control = mp::图片框1, .kind = Panel, .box = {0, 0, 134, 276}, .background = kMenuFace, .accessible_name = "菜单"},
    {.control = mp::超级按钮1, .kind = FlatButton, .parent = mp::图片框1.name, .box = {0, 0, 134, 46}, .text = "关于我们",
     .text_colour = kWhite, .background = kMenuFace, .hover_face = kMenuHover, .pressed_face = kMenuPressed,
     .events = kClicked},
    {.control = mp::超级按钮2, .kind = FlatButton, .box = {0, 46, 134, 46}, .text = "加入我们",
     .text_colour = kWhite, .background = kMenuFace, .hover_face = kMenuHover, .pressed_face = kMenuPressed,
     .events = kClicked},
    {.control = mp::超级按钮3, .kind = FlatButton, .box = {0, 92, 134, 46}, .text = "加入我们",
     .text_colour = kWhite, .background = kMenuFace, .hover_face = kMenuHover, .pressed_face = kMenuPressed,
     .events = kClicked},
    {.control = mp::超级按钮4, .kind = FlatButton, .box = {0, 138, 134, 46}, .text = "定时暂停",
     .text_colour = kWhite, .background = kMenuFace, .hover_face = kMenuHover, .pressed_face = kMenuPressed,
     .events = kClicked},
    {.control = mp::超级按钮5, .kind = FlatButton, .box = {0, 184, 134, 46}, .text = "我的",
     .text_colour = kWhite, .background = kMenuFace, .hover_face = kMenuHover, .pressed_face = kMenuPressed,
     .events = kClicked},
    {.control = mp::超级按钮6, .kind = FlatButton, .box = {0, 230, 134, 46}, .text = "设置",
     .text_colour = kWhite, .background = kMenuFace, .hover_face = kMenuHover, .pressed_face = kMenuPressed,
     .events = kClicked},
};

// A row of the About window: a frame across the window.
constexpr ControlSpec about_row(Control control, int top, int height = 30) {
  // The parent panel starts at -1 and is 250 wide in a window of 248, so a row's left and right
  // border lines fall just outside the window and the lines above and below remain.
  return {.control = control, .kind = Frame, .parent = aw::图片框1.name, .box = {0, top, 250, height},
          .background = kWhite, .line_colour = kAboutRowLine};
}

// A black label, by default the text of an About row.
constexpr ControlSpec about_label(Control control, std::string_view parent, std::string_view text,
                                  Box box = {5, 0, 240, 30}) {
  // The default box fits a row 250 wide and 30 high, with a margin of 5 at either side. With an
  // empty parent the box is measured from the window instead, which is one pixel off the panel's
  // own coordinates.
  return {.control = control, .kind = Label, .parent = parent, .box = box, .text = text, .text_colour = kBlack};
}

// Works on a copy and returns it, so it can wrap another helper's result inside a constexpr table.
constexpr ControlSpec centred(ControlSpec control_row) {
  control_row.centred = true;
  return control_row;
}

// Used like centred, for a label whose text needs more than one line; the box given to the label
// must already be high enough, as nothing here changes it.
constexpr ControlSpec wrapped(ControlSpec control_row) {
  control_row.word_wrap = true;
  return control_row;
}

// 外形框8 is the white sheet behind the rows: it starts at 29, below the title strip, and its height
// of 451 takes it to the panel's bottom at 480. The ">" marks have no parent, so their tops
// include the panel's offset of -1: the row at 167 starts at 166 in the window, and its mark at
// 171, 20 high, leaves 5 above and below. When a row moves, its mark has to be moved by hand.
constexpr ControlSpec kAboutControls[] = {
    {.control = aw::图片框1, .kind = Panel, .box = {-1, -1, 250, 480}, .background = kWindowGrey, .accessible_name = "关于"},
    {.control = aw::外形框7, .kind = Frame, .parent = aw::图片框1.name, .box = {0, 0, 250, 28}, .background = kTitleStrip,
     .line_colour = kTitleStrip, .accessible_name = "标题栏"},
    {.control = aw::关闭, .kind = FlatButton, .parent = aw::外形框7.name, .box = {224, 0, 25, 25}, .text = "×",
     .text_colour = kWhite, .background = kTitleStrip, .hover_face = kCloseHover, .pressed_face = kClosePressed,
     .events = kClicked, .accessible_name = "关闭"},
    {.control = aw::透明标签1, .kind = Label, .parent = aw::外形框7.name, .box = {65, 8, 120, 16}, .text = "关于",
     .text_colour = kWhite, .takes_mouse = false, .centred = true},
    about_row(aw::外形框8, 29, 451),
    {.control = aw::图片框3, .kind = PictureBox, .parent = aw::图片框1.name, .box = {85, 49, 80, 80},
     .picture = Picture::Emblem, .accessible_name = "Lirova 标志"},
    centred(about_label(aw::透明标签6, aw::图片框1.name, "版本号：1.1", {0, 136, 250, 16})),
    about_row(aw::外形框1, 167),
    about_label(aw::透明标签2, aw::外形框1.name, "   软件名称：Lirova"),
    about_row(aw::外形框2, 206),
    {.control = aw::透明标签3, .kind = Label, .parent = aw::外形框2.name, .box = {5, 0, 240, 30}, .text = "   QQ：",
     .fill = TextFill::ContactNumber, .text_colour = kBlack},
    wrapped(about_label(aw::透明标签7, aw::图片框1.name, "点击QQ群立即加入我们 > 电脑登录QQ > 自动打开QQ群页面 > 申请加入.",
                        {10, 242, 230, 32})),
    about_row(aw::外形框4, 285),
    about_label(aw::透明标签5, aw::外形框4.name, "    最新动态"),
    about_row(aw::外形框5, 324),
    about_label(aw::透明标签8, aw::外形框5.name, "    官网"),
    about_row(aw::外形框6, 363),
    about_label(aw::透明标签9, aw::外形框6.name, "    分享资源"),
    about_label(aw::透明标签15, aw::图片框1.name, "本资源为论坛发帖/百度云分享文件", {10, 399, 230, 16}),
    about_row(aw::外形框3, 422),
    // The only row that does something: it looks like a link.
    {.control = aw::透明标签14, .kind = Label, .parent = aw::外形框3.name, .box = {5, 0, 240, 30}, .text = "反馈提交",
     .text_colour = Rgb{0, 102, 204}, .events = kLeftPressed, .indent = 12},
    about_label(aw::透明标签11, {}, ">", {223, 171, 20, 20}),
    about_label(aw::透明标签10, {}, ">", {223, 210, 20, 20}),
    about_label(aw::透明标签12, {}, ">", {223, 289, 20, 20}),
    about_label(aw::透明标签13, {}, ">", {223, 328, 20, 20}),
    about_label(aw::透明标签4, {}, ">", {223, 367, 20, 20}),
};

// Positions add up through the nesting: 编辑框4 lies at 8, 8 in a white panel at 20, 12 in the body
// at -1, 28, which makes 27, 48 in the window. Moving a panel therefore moves the field inside it,
// with no change to the field's row.
constexpr ControlSpec kFeedbackControls[] = {
    {.control = fw::外形框1, .kind = Frame, .box = {-1, -2, 510, 28}, .background = kTitleStrip,
     .line_colour = kTitleStrip, .accessible_name = "标题栏"},
    {.control = fw::关闭, .kind = FlatButton, .parent = fw::外形框1.name, .box = {485, 2, 25, 25}, .text = "×",
     .text_colour = kWhite, .background = kTitleStrip, .hover_face = kCloseHover, .pressed_face = kClosePressed,
     .events = kClicked, .accessible_name = "关闭"},
    {.control = fw::标题名称, .kind = Label, .parent = fw::外形框1.name, .box = {8, 4, 88, 24}, .text = "意见反馈",
     .text_colour = kWhite, .takes_mouse = false},
    {.control = fw::图片框1, .kind = Panel, .box = {-1, 28, 512, 226}, .background = kWindowGrey,
     .accessible_name = "意见反馈"},
    {.control = fw::图片框2, .kind = Panel, .parent = fw::图片框1.name, .box = {20, 12, 470, 106}, .background = kWhite},
    {.control = fw::编辑框4, .kind = TextEdit, .parent = fw::图片框2.name, .box = {8, 8, 450, 90},
     .placeholder = "请输入反馈信息，内容不得 > 20字。", .accessible_name = "反馈内容"},
    {.control = fw::图片框3, .kind = Panel, .parent = fw::图片框1.name, .box = {20, 131, 470, 36}, .background = kWhite},
    {.control = fw::编辑框3, .kind = LineEdit, .parent = fw::图片框3.name, .box = {10, 1, 450, 34}, .text = "匿名",
     .events = {EventKind::FocusIn}, .accessible_name = "联系方式"},
    {.control = fw::图片框5, .kind = Panel, .parent = fw::图片框1.name, .box = {400, 186, 90, 30},
     .background = kWindowGrey},
    {.control = fw::确定, .kind = FlatButton, .parent = fw::图片框5.name, .box = {1, 1, 88, 28}, .text = "提交反馈",
     .text_colour = kWhite, .background = kGoFace, .hover_face = kGoHover,
     .pressed_face = kGoPressed, .events = kClicked, .takes_focus = true},
    // Lies over the whole body as its outline; clicks go through.
    {.control = fw::外形框2, .kind = Frame, .parent = fw::图片框1.name, .box = {0, -1, 510, 227},
     .line_colour = kLightGrey, .takes_mouse = false},
};

// The settings window: a caption, a field and a note under the field on each
// row; the note is hidden unless it has something to say.
constexpr int kSettingsWidth = 460;
// The row measures are counted inside the panel 图片框1, which itself starts 28 below the window's
// top.
constexpr int kSettingsRowTop = 12;
// A row uses 41 of this step: 24 for the field, 1 between and 16 for the note. That leaves 3
// before the next row, so a higher field or note needs a larger step.
constexpr int kSettingsRowStep = 44;
constexpr int kSettingsFieldLeft = 120;
// Together with the field's left edge this reaches 440, leaving 20 free at the right of the 460
// wide window.
constexpr int kSettingsFieldWidth = 320;
constexpr Rgb kNoteGrey{90, 90, 90};

// Rows count from 0, so row 3 starts at 12 + 3 * 44 = 144. The last one, row 8, starts at 364 and
// its note ends at 405, just above the message label at 408; a tenth row would need the label, the
// buttons, the panel and the window moved or enlarged.
constexpr int settings_row_top(int row) { return kSettingsRowTop + row * kSettingsRowStep; }

// The caption ends at 116, four pixels before the field. A longer caption has no room to grow
// unless kSettingsFieldLeft moves too.
constexpr ControlSpec settings_caption(Control control, int row, std::string_view text) {
  return {.control = control, .kind = Label, .parent = sw::图片框1.name, .box = {16, settings_row_top(row), 100, 24},
          .text = text, .text_colour = kBlack, .takes_mouse = false};
}

// A smaller width leaves room for something beside the field: the folder row passes 236, and its
// button at offset 242 with a width of 78 ends at 320, level with the full-width fields.
constexpr ControlSpec settings_field(Control control, ControlKind kind, int row, std::string_view accessible_name,
                                     int width = kSettingsFieldWidth) {
  return {.control = control, .kind = kind, .parent = sw::图片框1.name,
          .box = {kSettingsFieldLeft, settings_row_top(row), width, 24}, .accessible_name = accessible_name};
}

// The text decides whether the note starts visible: given none, it is hidden from the start, and
// whoever fills it later must also show it. Its top is 25 below the row's, one pixel clear of the
// 24 high field.
constexpr ControlSpec settings_note(Control control, int row, std::string_view text = {}) {
  return {.control = control, .kind = Label, .parent = sw::图片框1.name,
          .box = {kSettingsFieldLeft, settings_row_top(row) + 25, kSettingsFieldWidth, 16}, .text = text,
          .text_colour = kNoteGrey, .font = {11}, .visible = !text.empty(), .takes_mouse = false};
}

// Keeps settings_field free of an argument that just some of the fields use; it changes a copy, as
// centred does.
constexpr ControlSpec with_placeholder(ControlSpec control_row, std::string_view placeholder) {
  control_row.placeholder = placeholder;
  return control_row;
}

constexpr std::string_view kThemeChoices[] = {"跟随系统", "浅色", "深色"};
constexpr std::string_view kInterfaceSizeChoices[] = {"100%", "125%", "150%", "200%"};

// In rows 0 to 8 the caption's number is the row plus 1 and the note's is the row plus 11: row 4
// has 透明标签5 and 透明标签15. The spin box, combo boxes, check box and folder button are written out
// because they need fields the helpers do not set, but they take their tops from settings_row_top,
// so a change of step moves them too. The message label and the two buttons at the bottom have
// fixed positions and do not move with the rows.
constexpr ControlSpec kSettingsControls[] = {
    {.control = sw::外形框1, .kind = Frame, .box = {-1, -2, kSettingsWidth + 2, 30}, .background = kTitleStrip,
     .line_colour = kTitleStrip, .accessible_name = "标题栏"},
    {.control = sw::关闭, .kind = FlatButton, .parent = sw::外形框1.name, .box = {kSettingsWidth - 24, 2, 25, 25},
     .text = "×", .text_colour = kWhite, .background = kTitleStrip, .hover_face = kCloseHover,
     .pressed_face = kClosePressed, .events = kClicked, .accessible_name = "关闭"},
    {.control = sw::标题名称, .kind = Label, .parent = sw::外形框1.name, .box = {8, 4, 88, 24}, .text = "设置",
     .text_colour = kWhite, .takes_mouse = false},
    {.control = sw::图片框1, .kind = Panel, .box = {0, 28, kSettingsWidth, 496}, .background = kWindowGrey,
     .accessible_name = "设置"},
    // Rows in Tab order.
    settings_caption(sw::透明标签1, 0, "服务器地址"),
    with_placeholder(settings_field(sw::编辑框1, LineEdit, 0, "服务器地址"), "http://"),
    settings_note(sw::透明标签11, 0),
    settings_caption(sw::透明标签2, 1, "服务器主机名"),
    with_placeholder(settings_field(sw::编辑框2, LineEdit, 1, "服务器主机名"), "请求头 Host 的值"),
    settings_note(sw::透明标签12, 1),
    settings_caption(sw::透明标签3, 2, "代理"),
    with_placeholder(settings_field(sw::编辑框3, LineEdit, 2, "代理"), "不使用代理"),
    settings_note(sw::透明标签13, 2),
    settings_caption(sw::透明标签4, 3, "下载文件夹"),
    with_placeholder(settings_field(sw::编辑框4, LineEdit, 3, "下载文件夹", 236), "每次下载时选择"),
    {.control = sw::超级按钮1, .kind = FlatButton, .parent = sw::图片框1.name,
     .box = {kSettingsFieldLeft + 242, settings_row_top(3), 78, 24}, .text = "选择…", .text_colour = kBlack,
     .background = Rgb{224, 224, 224}, .hover_face = Rgb{208, 208, 208}, .pressed_face = Rgb{192, 192, 192},
     .events = kClicked, .takes_focus = true, .accessible_name = "选择下载文件夹"},
    settings_note(sw::透明标签14, 3),
    settings_caption(sw::透明标签5, 4, "文件命名"),
    settings_field(sw::编辑框5, LineEdit, 4, "文件命名"),
    settings_note(sw::透明标签15, 4, "{singer} 歌手、{title} 歌名、{service} 平台，/ 分出子文件夹"),
    settings_caption(sw::透明标签6, 5, "同时下载"),
    {.control = sw::调节器1, .kind = SpinBox, .parent = sw::图片框1.name,
     .box = {kSettingsFieldLeft, settings_row_top(5), 80, 24}, .low = 1, .high = 16,
     .accessible_name = "同时下载的歌曲数"},
    settings_note(sw::透明标签16, 5),
    settings_caption(sw::透明标签7, 6, "主题"),
    {.control = sw::组合框1, .kind = ComboBox, .parent = sw::图片框1.name,
     .box = {kSettingsFieldLeft, settings_row_top(6), 160, 24}, .choices = kThemeChoices, .accessible_name = "主题"},
    settings_note(sw::透明标签17, 6),
    settings_caption(sw::透明标签8, 7, "界面大小"),
    {.control = sw::组合框2, .kind = ComboBox, .parent = sw::图片框1.name,
     .box = {kSettingsFieldLeft, settings_row_top(7), 160, 24}, .choices = kInterfaceSizeChoices,
     .accessible_name = "界面大小"},
    settings_note(sw::透明标签18, 7, "重新启动 Lirova 后生效"),
    settings_caption(sw::透明标签9, 8, "桌面通知"),
    {.control = sw::选择框1, .kind = CheckBox, .parent = sw::图片框1.name,
     .box = {kSettingsFieldLeft, settings_row_top(8), kSettingsFieldWidth, 24}, .text = "下载结束时通知",
     .text_colour = kBlack, .takes_focus = true, .accessible_name = "桌面通知"},
    settings_note(sw::透明标签19, 8),
    {.control = sw::透明标签10, .kind = Label, .parent = sw::图片框1.name, .box = {16, 408, 428, 36},
     .text_colour = Rgb{160, 0, 0}, .word_wrap = true},
    {.control = sw::确定, .kind = FlatButton, .parent = sw::图片框1.name, .box = {262, 452, 88, 28}, .text = "保存",
     .text_colour = kWhite, .background = Rgb{0, 120, 120}, .hover_face = Rgb{0, 100, 130},
     .pressed_face = Rgb{0, 90, 90}, .events = kClicked, .takes_focus = true},
    {.control = sw::取消, .kind = FlatButton, .parent = sw::图片框1.name, .box = {356, 452, 88, 28}, .text = "取消",
     .text_colour = kBlack, .background = Rgb{224, 224, 224}, .hover_face = Rgb{208, 208, 208},
     .pressed_face = Rgb{192, 192, 192}, .events = kClicked, .takes_focus = true},
};

// Read in both directions, by service_of_tab and tab_of, so names and keys must each appear once.
// A key must equal the type_key of an entry in service_table(), except kAllServicesKey, which is
// handled apart; a key without a service leaves its tab with an empty caption. The first row is
// also tab_of's fallback.
constexpr ServiceTabRow kServiceTabs[] = {
    {mw::网易, "netease"}, {mw::QQ, "qq"}, {mw::酷狗, "kugou"}, {mw::酷我, "kuwo"}, {mw::虾米, "xiami"}, {mw::百度, "baidu"},
    {mw::全部, kAllServicesKey},
};

// The main window must stay first, because window_spec falls back to the first row. Width and
// height are the sizes the control boxes were drawn for: laid_out measures growth from them, so
// changing one without the boxes shifts or stretches controls. Control names such as 图片框1 recur
// across windows, which is why a lookup needs the window's id as well as the name.
constexpr WindowSpec kWindows[] = {
    {.id = WindowId::Main, .object_name = "MainWindow", .title = "Lirova", .width = 777, .height = 427,
     .drag_strip_height = 32, .placement = Placement::ScreenCentre, .controls = kMainControls, .resizable = true},
    {.id = WindowId::MenuPopup, .object_name = "MenuPopup", .title = "Lirova", .width = 134, .height = 276,
     .design_left = 50, .design_top = 50, .placement = Placement::AsDesigned, .controls = kMenuPopupControls},
    {.id = WindowId::About, .object_name = "AboutWindow", .title = "Lirova", .width = 248, .height = 480,
     .drag_strip_height = 28, .design_left = 50, .design_top = 50, .placement = Placement::OverMainWindow,
     .controls = kAboutControls},
    {.id = WindowId::Feedback, .object_name = "FeedbackWindow", .title = "Lirova", .width = 509, .height = 256,
     .drag_strip_height = 28, .design_left = 50, .design_top = 50, .placement = Placement::OverMainWindow,
     .controls = kFeedbackControls},
    {.id = WindowId::Settings, .object_name = "SettingsWindow", .title = "Lirova 设置", .width = kSettingsWidth,
     .height = 524, .drag_strip_height = 28, .design_left = 50, .design_top = 50,
     .placement = Placement::OverMainWindow, .controls = kSettingsControls},
};
// clang-format on

}  // namespace

// The reference points into the constant table and stays valid as long as the program runs. An id
// without a row gets the main window's row rather than an error.
const WindowSpec& window_spec(WindowId window) {
  for (const WindowSpec& control_row : kWindows)
    if (control_row.id == window) return control_row;
  return kWindows[0];
}

// Searches just the table of the control's own window and returns null when no row matches.
// laid_out relies on that null to notice a parent name that has no row.
const ControlSpec* find_control_spec(Control control) {
  for (const ControlSpec& control_row : window_spec(control.window).controls)
    if (control_row.control == control) return &control_row;
  return nullptr;
}

// The control must have a row, since the pointer is dereferenced unchecked; use find_control_spec
// where a row may be missing.
const ControlSpec& control_spec(Control control) { return *find_control_spec(control); }

namespace {

// One axis of followed(): where a span starts and how long it is.
struct Span {
  int start;
  int length;
};

// Near means left or top, far means right or bottom, and grown is how much longer the container
// has become. With grown at 100, a span from 8 of length 760 becomes 860 long if it holds both
// edges; one from 744 of length 24 moves to 844 if it holds the far edge alone.
Span follow_axis(int start, int length, bool near_edge, bool far_edge, int grown) {
  // A container that shrinks by more than the span's length would give a negative length, so it
  // stops at zero.
  if (far_edge && near_edge) return {start, std::max(0, length + grown)};
  if (far_edge) return {start + grown, length};
  // Holding neither edge has the same effect as holding the near one: the span stays where it was
  // drawn.
  return {start, length};
}

}  // namespace

// The axes are worked out separately, so a control can stretch across while it merely moves down.
// For example, {7, 365, 720, 32} holding left, right and bottom becomes {7, 415, 820, 32} when its
// container grows by 100 and 50.
Box followed(const Box& designed, Follow follow, int grown_width, int grown_height) {
  const Span x = follow_axis(designed.left, designed.width, follow.left, follow.right, grown_width);
  const Span y = follow_axis(designed.top, designed.height, follow.top, follow.bottom, grown_height);
  return {x.start, y.start, x.length, y.length};
}

// The result is measured from the parent's corner, like the box in the table; the parent's own
// position is not added. At the window's design size growth is zero and the boxes come out as
// drawn, shared rows included.
Box laid_out(const ControlSpec& control_row, int window_width, int window_height) {
  const WindowSpec& window = window_spec(control_row.control.window);
  int grown_width = window_width - window.width;
  int grown_height = window_height - window.height;
  // A child follows its parent's edges, not the window's. If the parent kept its designed size,
  // growth becomes zero here and the child stays put, however large the window is.
  if (!control_row.parent.empty()) {
    // Parents are looked up in the same window. A name without a row leaves the window's growth in
    // force, as if the control had no parent.
    if (const ControlSpec* parent = find_control_spec(Control{window.id, control_row.parent})) {
      // The recursion ends at a control without a parent, so the parent names in a table must
      // never form a loop.
      const Box parent_box = laid_out(*parent, window_width, window_height);
      // Only the parent's change in size counts. Where the parent has moved to makes no
      // difference, because the child's box is measured from its corner.
      grown_width = parent_box.width - parent->box.width;
      grown_height = parent_box.height - parent->box.height;
    }
  }
  // For a member of a shared row the top and height found here are kept, while the left edge and
  // width are replaced below.
  Box box = followed(control_row.box, control_row.follow, grown_width, grown_height);
  const WidthShare& share = control_row.share;
  // A count above zero marks a member of a shared row; it also guards the divisions below.
  if (share.count > 0) {
    // The whole row follows; each control takes its share of what the gaps
    // leave, the rounding spread so that the row's ends stay put.
    const Box designed_row{control_row.box.left - share.place * (control_row.box.width + share.gap), 0,
                           share.count * control_row.box.width + (share.count - 1) * share.gap, 0};
    // Each member rebuilds the same row from its own box: the third tab, at 264 with place 2,
    // gives 264 - 2 * 128 = 8 for the left edge and 6 * 120 + 5 * 8 = 760 for the width. This
    // works only if the members have equal designed widths, even gaps and the same follow rule.
    const Box row = followed(designed_row, control_row.follow, grown_width, grown_height);
    // What remains for the controls once the gaps are taken out: 720 of a row of 760. A row
    // narrower than its gaps leaves zero, so widths never turn negative.
    const int room = std::max(0, row.width - (share.count - 1) * share.gap);
    // Multiplying before dividing keeps the rounding from piling up. With the row grown by 101,
    // room is 821 and the cuts fall at 0, 136, 273, 410, 547, 684 and 821, which gives one tab of
    // 136 and five of 137. Dividing first would give six of 136 and lose 5 pixels at the right.
    const int left = row.left + share.place * share.gap + share.place * room / share.count;
    // This is the next member's left edge less one gap, by the same formula, so neighbours neither
    // overlap nor drift apart.
    const int right = row.left + share.place * share.gap + (share.place + 1) * room / share.count;
    box.left = left;
    box.width = right - left;
  }
  return box;
}

// A window that is not resizable gets its design size whatever is asked. For the others the design
// size is the minimum, applied to each side separately: 500 by 600 for the main window becomes 777
// by 600. Sizes that have passed through here never give laid_out a negative growth.
WindowSize allowed_size(const WindowSpec& window, int width, int height) {
  if (!window.resizable) return {window.width, window.height};
  return {std::max(width, window.width), std::max(height, window.height)};
}

// Goes from the control's name to its key and from the key to the service. The name comes without
// a window, so it should be one from the main window. Null means that no tab has the name, or that
// its key has no service; callers must check.
const Service* service_of_tab(std::string_view control_name) {
  for (const ServiceTabRow& row : kServiceTabs) {
    if (row.tab.name != control_name) continue;
    // The choice of all services comes from its own function, so it is answered before the service
    // table is searched.
    if (row.type_key == kAllServicesKey) return &all_services_choice();
    for (const Service& service : service_table())
      if (service.type_key == row.type_key) return &service;
  }
  return nullptr;
}

// The reverse of service_of_tab, matched by key and not by the object's address, so a copy of a
// service finds its tab too. A service without a tab gets the first one, 网易, so the caller always
// has a tab to work with.
Control tab_of(const Service& service) {
  for (const ServiceTabRow& row : kServiceTabs)
    if (row.type_key == service.type_key) return row.tab;
  return kServiceTabs[0].tab;
}

// The fill kind decides whether the table's text is used alone, replaced by a service's caption or
// followed by a value from the settings. The text is put together at the time of the call, so a
// later change of the settings needs another call to show up.
Text initial_text(const ControlSpec& control_row, const Settings& settings) {
  switch (control_row.fill) {
    case TextFill::None: return gbk(control_row.text);
    case TextFill::ServiceCaption: {
      // A control with this fill that is not in kServiceTabs, or whose key has no service, starts
      // with an empty caption.
      const Service* service = service_of_tab(control_row.control.name);
      return service != nullptr ? service->caption : Text();
    }
    // The table's text acts as a prefix here and in the next case, so its spaces are part of what
    // the user sees.
    case TextFill::ApiHost: return gbk(control_row.text) + settings.api_host;
    case TextFill::ContactNumber: return gbk(control_row.text) + settings.contact_number;
  }
  // Reached only by a value that is none of the cases above. A new TextFill needs its own case, or
  // its controls start empty.
  return Text();
}

// Gives the table's text and ignores the fill, so for the About window's 透明标签3 it returns the "QQ"
// prefix without the number. The control must have a row, as for control_spec.
Text design_text(Control control) { return gbk(control_spec(control).text); }

}  // namespace lirova::ui
