#include "ui/feedback.h"

#include "ui/control_tables.h"

namespace lirova::ui {

namespace fw = feedback_window;

namespace {

bool is(const Event& event, EventKind kind, Control control) {
  return event.kind == kind && event.control == control.name;
}

// The name box clears itself on focus only while it still shows its prompt
// (its designed text), so that what the user typed survives the focus leaving
// and coming back. The message box's hint is a placeholder, never its text.
void clear_prompt(WindowSystem& ws, Control box) {
  if (ws.text(box) == design_text(box)) ws.set_text(box, Text());
}

void submit(WindowSystem& ws, FeedbackStore& store) {
  const Text message = ws.text(fw::编辑框4);
  const Text name = ws.text(fw::编辑框3);
  if (name.empty() || message.empty()) {
    ws.message_box(gbk("不能提交空数据"));
    return;
  }
  if (!store.insert_feedback(name, message)) {
    const Text missing = store.unavailable_text();
    // "Later" would not help while a part of the program is missing.
    ws.message_box(missing.empty() ? gbk("提交失败，请稍后再试") : gbk("提交失败：") + missing);
    return;
  }
  ws.message_box(gbk("意见反馈成功"));
  ws.set_text(fw::编辑框4, Text());
}

}  // namespace

void handle_feedback_event(WindowSystem& ws, FeedbackStore& store, const Event& event) {
  if (event.window != WindowId::Feedback) return;
  if (event.kind == EventKind::Created) {
    if (store.connect()) {
      ws.message_box(gbk("数据库连接成功"));
    } else {
      const Text missing = store.unavailable_text();
      ws.message_box(missing.empty() ? gbk("数据库连接失败") : gbk("数据库连接失败：") + missing);
    }
  } else if (is(event, EventKind::FocusIn, fw::编辑框3)) {
    clear_prompt(ws, fw::编辑框3);
  } else if (is(event, EventKind::Clicked, fw::确定)) {
    submit(ws, store);
  } else if (is(event, EventKind::Clicked, fw::关闭)) {
    ws.destroy_window(WindowId::Feedback);
  } else if (event.kind == EventKind::AboutToBeDestroyed) {
    ws.set_window_enabled(WindowId::About, true);
    ws.set_window_visible(WindowId::About, true);
  }
}

}  // namespace lirova::ui
