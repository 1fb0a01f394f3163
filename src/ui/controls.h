// The controls of the windows. Code names a control for what it is; the
// designer's name stays as its object name and keys its window's table
// (ui/control_tables.h), where each one's place and look are written down.
#pragma once

#include "ui/window_system.h"

// X(window, name in code, designer's name)
#define LIROVA_MAIN_WINDOW_CONTROLS(X)    \
  X(Main, title_label, 透明标签3)         \
  X(Main, status_line, 透明标签1)         \
  X(Main, result_list, 超级列表框1)       \
  X(Main, player_strip, 播放器1)          \
  X(Main, baidu_tab, 百度)                \
  X(Main, xiami_tab, 虾米)                \
  X(Main, kuwo_tab, 酷我)                 \
  X(Main, kugou_tab, 酷狗)                \
  X(Main, qq_tab, QQ)                     \
  X(Main, netease_tab, 网易)              \
  X(Main, search_box, 编辑框1)            \
  X(Main, window_face, 图片框2)           \
  X(Main, join_group_button, 超级按钮4)   \
  X(Main, join_group_page, 超文本浏览框2) \
  X(Main, clock_timer, 时钟1)             \
  X(Main, clock_line, 透明标签5)          \
  X(Main, download_button, 超级按钮3)     \
  X(Main, site_line, 透明标签2)           \
  X(Main, content_face, 图片框3)          \
  X(Main, menu_button, 菜单)              \
  X(Main, close_button, 关闭)             \
  X(Main, minimise_button, 最小化)        \
  X(Main, download_page, 超文本浏览框1)   \
  X(Main, load_more_button, 超级按钮2)    \
  X(Main, search_button, 超级按钮1)       \
  X(Main, search_frame, 外形框1)          \
  X(Main, all_services_tab, 全部)         \
  X(Main, library_entries, 列表框1)       \
  X(Main, library_filter, 编辑框2)        \
  X(Main, library_songs, 超级列表框2)     \
  X(Main, downloads_area, 图片框4)

// Designer names repeat from window to window: 超级按钮1 is about_button here but search_button in the
// main window. A designer name therefore identifies a control only together with its window id. A
// row added at the end needs a backslash on the row before it, or the macro stops short.
#define LIROVA_MENU_POPUP_CONTROLS(X)            \
  X(MenuPopup, menu_face, 图片框1)               \
  X(MenuPopup, about_button, 超级按钮1)          \
  X(MenuPopup, join_us_button, 超级按钮2)        \
  X(MenuPopup, second_join_us_button, 超级按钮3) \
  X(MenuPopup, sleep_timer_button, 超级按钮4)    \
  X(MenuPopup, library_button, 超级按钮5)        \
  X(MenuPopup, settings_button, 超级按钮6)

// Both names in a row become constants in a namespace of this window, so neither may occur twice
// in one list; a duplicate does not compile. The numbers in the designer names don't follow the
// row order: share_arrow, the last row, is 透明标签4.
#define LIROVA_ABOUT_WINDOW_CONTROLS(X)  \
  X(About, about_face, 图片框1)          \
  X(About, title_strip, 外形框7)         \
  X(About, close_button, 关闭)           \
  X(About, title_label, 透明标签1)       \
  X(About, body_frame, 外形框8)          \
  X(About, logo, 图片框3)                \
  X(About, version_label, 透明标签6)     \
  X(About, name_row, 外形框1)            \
  X(About, name_label, 透明标签2)        \
  X(About, qq_row, 外形框2)              \
  X(About, qq_label, 透明标签3)          \
  X(About, join_hint_label, 透明标签7)   \
  X(About, news_row, 外形框4)            \
  X(About, news_label, 透明标签5)        \
  X(About, site_row, 外形框5)            \
  X(About, site_label, 透明标签8)        \
  X(About, share_row, 外形框6)           \
  X(About, share_label, 透明标签9)       \
  X(About, share_note_label, 透明标签15) \
  X(About, feedback_row, 外形框3)        \
  X(About, feedback_link, 透明标签14)    \
  X(About, name_arrow, 透明标签11)       \
  X(About, qq_arrow, 透明标签10)         \
  X(About, news_arrow, 透明标签12)       \
  X(About, site_arrow, 透明标签13)       \
  X(About, share_arrow, 透明标签4)

// The handler in ui/feedback.cpp compares an event's control with the designer name, which is 确定
// for submit_button. The settings window's save_button has that name too, so the handler checks
// the event's window first.
#define LIROVA_FEEDBACK_WINDOW_CONTROLS(X) \
  X(Feedback, title_strip, 外形框1)        \
  X(Feedback, close_button, 关闭)          \
  X(Feedback, title_label, 标题名称)       \
  X(Feedback, body_face, 图片框1)          \
  X(Feedback, text_face, 图片框2)          \
  X(Feedback, feedback_text, 编辑框4)      \
  X(Feedback, contact_face, 图片框3)       \
  X(Feedback, contact_box, 编辑框3)        \
  X(Feedback, submit_face, 图片框5)        \
  X(Feedback, submit_button, 确定)         \
  X(Feedback, body_outline, 外形框2)

// A setting's label and its note have designer numbers ten apart: api_url_label is 透明标签1 and
// api_url_note 透明标签11, up to 9 and 19 for the notifications. The 10 in between belongs to
// message_line, so a tenth setting can't continue the pattern.
#define LIROVA_SETTINGS_WINDOW_CONTROLS(X)     \
  X(Settings, title_strip, 外形框1)            \
  X(Settings, close_button, 关闭)              \
  X(Settings, title_label, 标题名称)           \
  X(Settings, body_face, 图片框1)              \
  X(Settings, api_url_label, 透明标签1)        \
  X(Settings, api_url_box, 编辑框1)            \
  X(Settings, api_url_note, 透明标签11)        \
  X(Settings, api_host_label, 透明标签2)       \
  X(Settings, api_host_box, 编辑框2)           \
  X(Settings, api_host_note, 透明标签12)       \
  X(Settings, proxy_label, 透明标签3)          \
  X(Settings, proxy_box, 编辑框3)              \
  X(Settings, proxy_note, 透明标签13)          \
  X(Settings, folder_label, 透明标签4)         \
  X(Settings, folder_box, 编辑框4)             \
  X(Settings, folder_button, 超级按钮1)        \
  X(Settings, folder_note, 透明标签14)         \
  X(Settings, name_template_label, 透明标签5)  \
  X(Settings, name_template_box, 编辑框5)      \
  X(Settings, name_template_note, 透明标签15)  \
  X(Settings, concurrency_label, 透明标签6)    \
  X(Settings, concurrency_box, 调节器1)        \
  X(Settings, concurrency_note, 透明标签16)    \
  X(Settings, theme_label, 透明标签7)          \
  X(Settings, theme_box, 组合框1)              \
  X(Settings, theme_note, 透明标签17)          \
  X(Settings, interface_size_label, 透明标签8) \
  X(Settings, interface_size_box, 组合框2)     \
  X(Settings, interface_size_note, 透明标签18) \
  X(Settings, notifications_label, 透明标签9)  \
  X(Settings, notifications_box, 选择框1)      \
  X(Settings, notifications_note, 透明标签19)  \
  X(Settings, message_line, 透明标签10)        \
  X(Settings, save_button, 确定)               \
  X(Settings, cancel_button, 取消)

namespace lirova::ui {

// The # turns the designer name into the string that the control carries at run time: the
// submit_button row yields Control submit_button{WindowId::Feedback, "确定"}. Being inline, the
// constant may be defined in every source file that includes this header.
#define LIROVA_NAMED_CONTROL(window_id, name, designer_name) \
  inline constexpr Control name{WindowId::window_id, #designer_name};
// Copies the constant made above instead of building a second one, so window id and string have
// one origin. Here the designer name is an identifier, not a string, so it must be a valid one.
// The window_id parameter goes unused but has to stay, because the lists pass three arguments to
// X.
#define LIROVA_DESIGNER_CONTROL(window_id, name, designer_name) \
  inline constexpr Control designer_name = window_controls::name;

// Expands one list twice: first into the constants named in code, then, in the nested designer
// namespace, into their aliases, which need the first set to exist already. The lists don't pass
// their namespace on, so window_controls stands for it; declared inside each designer namespace,
// it can mean a different window each time. The list argument is a bare macro name and expands
// only once it meets the parenthesis in the body.
#define LIROVA_WINDOW_CONTROLS(window_namespace, list) \
  namespace window_namespace {                         \
  list(LIROVA_NAMED_CONTROL)                           \
  }                                                    \
  namespace window_namespace::designer {               \
  namespace window_controls = window_namespace;        \
  list(LIROVA_DESIGNER_CONTROL)                        \
  }

// A new window needs its list above and a line here. close_button exists in four of these
// namespaces and differs by window id, so code qualifies the name, as ui/feedback.cpp does with
// its fw alias. The helper macros are undefined afterwards, while the lists stay defined for
// whoever includes the header.
LIROVA_WINDOW_CONTROLS(main_window, LIROVA_MAIN_WINDOW_CONTROLS)
LIROVA_WINDOW_CONTROLS(menu_popup, LIROVA_MENU_POPUP_CONTROLS)
LIROVA_WINDOW_CONTROLS(about_window, LIROVA_ABOUT_WINDOW_CONTROLS)
LIROVA_WINDOW_CONTROLS(feedback_window, LIROVA_FEEDBACK_WINDOW_CONTROLS)
LIROVA_WINDOW_CONTROLS(settings_window, LIROVA_SETTINGS_WINDOW_CONTROLS)

#undef LIROVA_WINDOW_CONTROLS
#undef LIROVA_DESIGNER_CONTROL
#undef LIROVA_NAMED_CONTROL

}  // namespace lirova::ui
