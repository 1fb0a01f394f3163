#include "ui/qt/accessibility.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QSlider>
#include <algorithm>

#include "ui/controls.h"
#include "ui/qt/widgets.h"
#include "ui/window_system.h"

namespace lirova::ui::qt {
namespace {

QString clock_text(int ms) {
  const int seconds = std::max(ms, 0) / 1000;
  return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// A service tab: a page tab, selected when it is the tab shown, pressed by
// the screen reader's action as by the mouse.
class TabAccessible final : public QAccessibleWidget {
 public:
  explicit TabAccessible(ClickableLabel* tab) : QAccessibleWidget(tab, QAccessible::PageTab) {}

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.selectable = true;
    state.selected = tab()->tab_style() == kSelectedTabStyle;
    return state;
  }
  QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
  void doAction(const QString& action) override {
    if (action == pressAction()) {
      // As a click: the window system hears a tab's press through its events.
      const QPointF centre = QRectF(tab()->rect()).center();
      QMouseEvent press(QEvent::MouseButtonPress, centre, tab()->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
      QCoreApplication::sendEvent(tab(), &press);
      QMouseEvent release(QEvent::MouseButtonRelease, centre, tab()->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton,
                          Qt::NoModifier);
      QCoreApplication::sendEvent(tab(), &release);
      return;
    }
    QAccessibleWidget::doAction(action);
  }

 private:
  ClickableLabel* tab() const { return static_cast<ClickableLabel*>(widget()); }
};

// The progress slider: playing moves its handle, so its value is the
// handle's place, and its description says the time played and the length.
class SeekAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit SeekAccessible(QSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value)
      return clock_text(slider()->sliderPosition()) + QStringLiteral(" / ") + clock_text(slider()->maximum());
    if (kind == QAccessible::Description)
      return QStringLiteral("已播放 %1，共 %2")
          .arg(clock_text(slider()->sliderPosition()), clock_text(slider()->maximum()));
    return QAccessibleWidget::text(kind);
  }
  QVariant currentValue() const override { return slider()->sliderPosition() / 1000; }
  // As a drag of the handle, which the strip turns into a seek.
  void setCurrentValue(const QVariant& value) override {
    slider()->setSliderDown(true);
    slider()->setSliderPosition(value.toInt() * 1000);
    slider()->setSliderDown(false);
  }
  QVariant maximumValue() const override { return slider()->maximum() / 1000; }
  QVariant minimumValue() const override { return slider()->minimum() / 1000; }
  QVariant minimumStepSize() const override { return slider()->singleStep() / 1000; }

 private:
  QSlider* slider() const { return static_cast<QSlider*>(widget()); }
};

// The status line: a status bar that reads as its text, empty while it
// has nothing to say.
class StatusLineAccessible final : public QAccessibleWidget {
 public:
  explicit StatusLineAccessible(QLabel* line) : QAccessibleWidget(line, QAccessible::StatusBar) {}
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) return static_cast<QLabel*>(widget())->text();
    if (kind == QAccessible::Description) return QStringLiteral("状态");
    return QAccessibleWidget::text(kind);
  }
};

QAccessibleInterface* lirova_interfaces(const QString&, QObject* object) {
  if (object == nullptr || !object->isWidgetType()) return nullptr;
  if (auto* tab = qobject_cast<ClickableLabel*>(object)) return new TabAccessible(tab);
  if (auto* slider = qobject_cast<QSlider*>(object); slider && slider->objectName() == QLatin1String("seek_slider"))
    return new SeekAccessible(slider);
  if (auto* label = qobject_cast<QLabel*>(object);
      label && label->objectName() == QString::fromUtf8(main_window::status_line.name.data(),
                                                        static_cast<qsizetype>(main_window::status_line.name.size())))
    return new StatusLineAccessible(label);
  return nullptr;
}

}  // namespace

void install_accessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(lirova_interfaces);
    return true;
  }();
  (void)installed;
}

}  // namespace lirova::ui::qt
