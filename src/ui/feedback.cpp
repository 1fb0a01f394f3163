#include "ui/feedback.h"

#include <optional>
#include <string>
#include <utility>

#include "diagnostics/diagnostics.h"
#include "store/kept_note.h"
#include "ui/control_tables.h"

namespace lirova::ui {

namespace fw = feedback_window;

namespace {

using StateLink = std::weak_ptr<FeedbackState*>;

bool is(const Event& event, EventKind kind, Control control) {
  return event.kind == kind && event.control == control.name;
}

// The name box clears itself on focus only while it still shows its prompt
// (its designed text), so that what the user typed survives the focus leaving
// and coming back. The message box's hint is a placeholder, never its text.
void clear_prompt(WindowSystem& ws, Control box) {
  if (ws.text(box) == design_text(box)) ws.set_text(box, Text());
}

void report_note_problem(const std::string& problem) {
  if (!problem.empty()) diagnostics::report(diagnostics::Area::Feedback, "feedback note: " + problem);
}

// The state, while the opening an answer belongs to is still on screen.
FeedbackState* still_open(const StateLink& link, const WindowSystem& ws, int opening) {
  const std::shared_ptr<FeedbackState*> locked = link.lock();
  if (!locked || (*locked)->opening != opening || !ws.window_exists(WindowId::Feedback)) return nullptr;
  return *locked;
}

// Puts the kept note into the boxes unless the user has typed there already.
bool offer_note(WindowSystem& ws, const KeptNote& note) {
  if (!ws.text(fw::feedback_text).empty()) return false;
  const Text name = ws.text(fw::contact_box);
  if (!name.empty() && name != design_text(fw::contact_box)) return false;
  if (!note.name.empty()) ws.set_text(fw::contact_box, note.name);
  ws.set_text(fw::feedback_text, note.message);
  return true;
}

void open(WindowSystem& ws, FeedbackStore& store, FeedbackState& state) {
  const int opening = ++state.opening;
  state.note_offered = false;
  // A note sent from the last opening may still be on its way.
  ws.set_enabled(fw::submit_button, !state.sending);
  ws.background().run([&ws, &store, link = StateLink(state.self), path = state.kept_note_path, opening] {
    const bool connected = store.connect();
    const Text missing = store.unavailable_text();
    const std::optional<KeptNote> note = read_kept_note(path);
    return [&ws, link, opening, connected, missing, note] {
      FeedbackState* open_state = still_open(link, ws, opening);
      if (open_state == nullptr) return;
      open_state->note_offered = note && offer_note(ws, *note);
      // Once the connection's box is closed, the kept note's.
      const auto say_note_offered = [&ws, link, opening] {
        const FeedbackState* still = still_open(link, ws, opening);
        if (still != nullptr && still->note_offered)
          ws.dialogs().message_box(gbk("上次未能提交的反馈已放回输入框，可以再次提交"));
      };
      if (connected) {
        ws.dialogs().message_box(gbk("数据库连接成功"), say_note_offered);
      } else {
        ws.dialogs().message_box(missing.empty() ? gbk("数据库连接失败") : gbk("数据库连接失败：") + missing,
                                 say_note_offered);
      }
    };
  });
}

void submit(WindowSystem& ws, FeedbackStore& store, FeedbackState& state) {
  const Text message = ws.text(fw::feedback_text);
  const Text name = ws.text(fw::contact_box);
  if (name.empty() || message.empty()) {
    ws.dialogs().message_box(gbk("不能提交空数据"));
    return;
  }
  if (state.sending) return;  // the button is disabled meanwhile
  state.sending = true;
  ws.set_enabled(fw::submit_button, false);
  const int opening = state.opening;
  ws.background().run(
      [&ws, &store, link = StateLink(state.self), path = state.kept_note_path, opening, name, message] {
        const bool stored = store.insert_feedback(name, message);
        const Text missing = stored ? Text() : store.unavailable_text();
        // Kept before the answer shows, so that closing the window loses nothing.
        if (!path.empty()) report_note_problem(stored ? forget_kept_note(path) : keep_note(path, {name, message}));
        return [&ws, link, opening, stored, missing, message] {
          const std::shared_ptr<FeedbackState*> locked = link.lock();
          if (!locked) return;
          (*locked)->sending = false;
          if (ws.window_exists(WindowId::Feedback)) ws.set_enabled(fw::submit_button, true);
          FeedbackState* open_state = still_open(link, ws, opening);
          if (open_state == nullptr) return;
          if (!stored) {
            // "Later" would not help while a part of the program is missing.
            ws.dialogs().message_box(missing.empty() ? gbk("提交失败，请稍后再试") : gbk("提交失败：") + missing);
            return;
          }
          open_state->note_offered = false;
          // Once the box is closed, the note goes, unless the user has begun
          // another one while this one was on its way.
          ws.dialogs().message_box(gbk("意见反馈成功"), [&ws, link, opening, message] {
            if (still_open(link, ws, opening) != nullptr && ws.text(fw::feedback_text) == message)
              ws.set_text(fw::feedback_text, Text());
          });
        };
      });
}

// A kept note the user emptied and left is not offered again.
void close(WindowSystem& ws, FeedbackState& state) {
  if (!state.note_offered || state.sending || !ws.text(fw::feedback_text).empty()) return;
  state.note_offered = false;
  ws.background().run([path = state.kept_note_path]() -> std::function<void()> {
    report_note_problem(forget_kept_note(path));
    return {};
  });
}

}  // namespace

void handle_feedback_event(WindowSystem& ws, FeedbackStore& store, FeedbackState& state, const Event& event) {
  if (event.window != WindowId::Feedback) return;
  if (event.kind == EventKind::Created) {
    open(ws, store, state);
  } else if (is(event, EventKind::FocusIn, fw::contact_box)) {
    clear_prompt(ws, fw::contact_box);
  } else if (is(event, EventKind::Clicked, fw::submit_button)) {
    submit(ws, store, state);
  } else if (is(event, EventKind::Clicked, fw::close_button)) {
    ws.destroy_window(WindowId::Feedback);
  } else if (event.kind == EventKind::AboutToBeDestroyed) {
    close(ws, state);
    ws.set_window_enabled(WindowId::About, true);
    ws.set_window_visible(WindowId::About, true);
  }
}

}  // namespace lirova::ui
