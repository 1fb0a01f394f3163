// Runs an action once every widget of a window that can be seen has been
// painted for the first time: the measurement switches of the application and
// of its start-up yardstick quit there. Header-only, so the yardstick shares it.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <functional>
#include <utility>

namespace lirova::ui::qt {

class FirstPaintWatch : public QObject {
 public:
  // Gives up after timeout_ms, reports the widgets still unpainted on stderr
  // and runs on_timeout instead.
  FirstPaintWatch(QWidget* window, std::function<void()> action, std::function<void()> on_timeout,
                  int timeout_ms = 10000)
      : QObject(window), window_(window), action_(std::move(action)), on_timeout_(std::move(on_timeout)) {
    qApp->installEventFilter(this);
    QTimer::singleShot(timeout_ms, this, [this] {
      if (!action_) return;
      for (const QWidget* widget : unpainted())
        std::fprintf(stderr, "first paint: %s (%s) never painted\n", qPrintable(widget->objectName()),
                     widget->metaObject()->className());
      finish(std::exchange(on_timeout_, {}));
    });
  }

  // The widgets that can be seen and have not been painted yet.
  QList<const QWidget*> unpainted() const {
    QList<const QWidget*> waiting;
    QList<QWidget*> widgets = window_->findChildren<QWidget*>();
    widgets.prepend(window_);
    for (const QWidget* widget : widgets) {
      if (painted_.contains(widget) || !widget->isVisible() || widget->window() != window_) continue;
      if (widget->visibleRegion().isEmpty()) continue;  // covered by what lies over it
      waiting.append(widget);
    }
    return waiting;
  }

  int painted_count() const { return static_cast<int>(painted_.size()); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || !action_ || !watched->isWidgetType()) return false;
    const auto* widget = static_cast<const QWidget*>(watched);
    if (widget->window() != window_) return false;
    painted_.insert(widget);
    // Checked once the paint pass that painted it has ended.
    if (!check_queued_) {
      check_queued_ = true;
      QTimer::singleShot(0, this, [this] {
        check_queued_ = false;
        if (action_ && unpainted().isEmpty()) finish(std::exchange(action_, {}));
      });
    }
    return false;
  }

 private:
  void finish(std::function<void()> what) {
    action_ = {};
    qApp->removeEventFilter(this);
    if (what) what();
  }

  QWidget* window_;
  std::function<void()> action_;
  std::function<void()> on_timeout_;
  QSet<const QWidget*> painted_;
  bool check_queued_ = false;
};

// What a measurement run prints when it quits: the moment (CLOCK_MONOTONIC)
// and the resident and peak resident set of this process, in KiB.
inline QByteArray shown_report() {
  // The steady clock is CLOCK_MONOTONIC, which the measuring parent also
  // reads: it takes the start-up time from here, not from the process's end.
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  QByteArray line =
      "monotonic_ns: " + QByteArray::number(static_cast<qint64>(std::chrono::nanoseconds(now).count())) + ' ';
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return line.trimmed();
  for (const QByteArray& entry : status.readAll().split('\n')) {
    if (entry.startsWith("VmRSS:") || entry.startsWith("VmHWM:")) line += entry.simplified() + ' ';
  }
  return line.trimmed();
}

}  // namespace lirova::ui::qt
