// The controls of the four windows, each under its own name. Where each one
// lies and how it looks is in its window's table (ui/control_tables.h).
#pragma once

#include "ui/window_system.h"

namespace lirova::ui {

#define LIROVA_CONTROL(window_id, name) \
  inline constexpr Control name { WindowId::window_id, #name }

namespace main_window {
LIROVA_CONTROL(Main, 透明标签3);
LIROVA_CONTROL(Main, 透明标签1);
LIROVA_CONTROL(Main, 超级列表框1);
LIROVA_CONTROL(Main, 播放器1);
LIROVA_CONTROL(Main, 百度);
LIROVA_CONTROL(Main, 虾米);
LIROVA_CONTROL(Main, 酷我);
LIROVA_CONTROL(Main, 酷狗);
LIROVA_CONTROL(Main, QQ);
LIROVA_CONTROL(Main, 网易);
LIROVA_CONTROL(Main, 编辑框1);
LIROVA_CONTROL(Main, 图片框2);
LIROVA_CONTROL(Main, 超级按钮4);
LIROVA_CONTROL(Main, 超文本浏览框2);
LIROVA_CONTROL(Main, 时钟1);
LIROVA_CONTROL(Main, 透明标签5);
LIROVA_CONTROL(Main, 超级按钮3);
LIROVA_CONTROL(Main, 透明标签2);
LIROVA_CONTROL(Main, 图片框3);
LIROVA_CONTROL(Main, 菜单);
LIROVA_CONTROL(Main, 关闭);
LIROVA_CONTROL(Main, 最小化);
LIROVA_CONTROL(Main, 超文本浏览框1);
LIROVA_CONTROL(Main, 超级按钮2);
LIROVA_CONTROL(Main, 超级按钮1);
LIROVA_CONTROL(Main, 外形框1);
}  // namespace main_window

namespace menu_popup {
LIROVA_CONTROL(MenuPopup, 图片框1);
LIROVA_CONTROL(MenuPopup, 超级按钮1);
LIROVA_CONTROL(MenuPopup, 超级按钮2);
LIROVA_CONTROL(MenuPopup, 超级按钮3);
}  // namespace menu_popup

namespace about_window {
LIROVA_CONTROL(About, 图片框1);
LIROVA_CONTROL(About, 外形框7);
LIROVA_CONTROL(About, 关闭);
LIROVA_CONTROL(About, 透明标签1);
LIROVA_CONTROL(About, 外形框8);
LIROVA_CONTROL(About, 图片框3);
LIROVA_CONTROL(About, 透明标签6);
LIROVA_CONTROL(About, 外形框1);
LIROVA_CONTROL(About, 透明标签2);
LIROVA_CONTROL(About, 外形框2);
LIROVA_CONTROL(About, 透明标签3);
LIROVA_CONTROL(About, 透明标签7);
LIROVA_CONTROL(About, 外形框4);
LIROVA_CONTROL(About, 透明标签5);
LIROVA_CONTROL(About, 外形框5);
LIROVA_CONTROL(About, 透明标签8);
LIROVA_CONTROL(About, 外形框6);
LIROVA_CONTROL(About, 透明标签9);
LIROVA_CONTROL(About, 透明标签15);
LIROVA_CONTROL(About, 外形框3);
LIROVA_CONTROL(About, 透明标签14);
LIROVA_CONTROL(About, 透明标签11);
LIROVA_CONTROL(About, 透明标签10);
LIROVA_CONTROL(About, 透明标签12);
LIROVA_CONTROL(About, 透明标签13);
LIROVA_CONTROL(About, 透明标签4);
}  // namespace about_window

namespace feedback_window {
LIROVA_CONTROL(Feedback, 外形框1);
LIROVA_CONTROL(Feedback, 关闭);
LIROVA_CONTROL(Feedback, 标题名称);
LIROVA_CONTROL(Feedback, 图片框1);
LIROVA_CONTROL(Feedback, 图片框2);
LIROVA_CONTROL(Feedback, 编辑框4);
LIROVA_CONTROL(Feedback, 图片框3);
LIROVA_CONTROL(Feedback, 编辑框3);
LIROVA_CONTROL(Feedback, 图片框5);
LIROVA_CONTROL(Feedback, 确定);
LIROVA_CONTROL(Feedback, 外形框2);
}  // namespace feedback_window

#undef LIROVA_CONTROL

}  // namespace lirova::ui
