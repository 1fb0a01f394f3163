// Helpers shared by the Qt back-end tests.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "text/text.h"
#include "ui/window_system.h"

namespace lirova::ui::qt::testing {

struct SeenEvent {
  EventKind kind;
  WindowId window;
  std::string control;
  int key = 0;
  friend bool operator==(const SeenEvent&, const SeenEvent&) = default;
};

// Records every event; optionally reacts to it. Tracks how deeply handlers nest.
class RecordingSink : public EventSink {
 public:
  void handle(const Event& event) override {
    ++depth_;
    if (depth_ > deepest_) deepest_ = depth_;
    seen.push_back({event.kind, event.window, std::string(event.control), event.key});
    if (react) react(event);
    --depth_;
  }
  int deepest() const { return deepest_; }
  bool saw(EventKind kind, std::string_view control = {}) const {
    for (const SeenEvent& e : seen)
      if (e.kind == kind && e.control == control) return true;
    return false;
  }
  int count(EventKind kind) const {
    int n = 0;
    for (const SeenEvent& e : seen) n += e.kind == kind ? 1 : 0;
    return n;
  }

  std::vector<SeenEvent> seen;
  std::function<void(const Event&)> react;

 private:
  int depth_ = 0;
  int deepest_ = 0;
};

struct SeenMessageBox {
  QString title;
  QString text;
  QMessageBox::StandardButtons buttons;
};

// Closes the next message box that opens with OK, and tells what it showed.
inline void answer_next_message_box(SeenMessageBox* seen, std::function<void()> while_open = {}) {
  auto* poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [poll, seen, while_open] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    if (seen != nullptr) *seen = {box->windowTitle(), box->text(), box->standardButtons()};
    if (while_open) while_open();
    box->button(QMessageBox::Ok)->click();
  });
  poll->start();
}

}  // namespace lirova::ui::qt::testing
