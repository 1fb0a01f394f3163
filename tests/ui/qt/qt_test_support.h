// Helpers shared by the Qt back-end tests.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "text/text.h"
#include "ui/control_tables.h"
#include "ui/qt/qt_window_system.h"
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
  Qt::WindowModality modality = Qt::NonModal;
};

// Closes the next message box the window system opens with OK, and tells
// what it showed; while_open runs first, with the box open.
inline void answer_next_message_box(QtWindowSystem& ws, SeenMessageBox* seen, std::function<void()> while_open = {}) {
  ws.set_message_box_answerer([&ws, seen, while_open](QMessageBox& box) {
    ws.set_message_box_answerer(nullptr);
    if (seen != nullptr) *seen = {box.windowTitle(), box.text(), box.standardButtons(), box.windowModality()};
    if (while_open) while_open();
    box.button(QMessageBox::Ok)->click();
  });
}

// The main window's clock ticks every 10 ms and each reading is a second
// after the last, so that a test sees the clock line move without waiting
// for the wall clock's seconds.
inline void make_the_clock_quick(QtWindowSystem& ws) {
  auto seconds = std::make_shared<int>(0);
  ws.set_time_source([seconds] {
    const int now = (*seconds)++;
    char display[32];
    std::snprintf(display, sizeof display, "2026-12-17 %02d:%02d:%02d", now / 3600 % 24, now / 60 % 60, now % 60);
    return ClockReading{display, 5};
  });
  if (auto* timer = qobject_cast<QTimer*>(ws.control_object(main_window::clock_timer))) timer->setInterval(10);
}

}  // namespace lirova::ui::qt::testing
