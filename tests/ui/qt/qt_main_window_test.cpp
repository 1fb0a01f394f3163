// The real main window as the Qt back end builds and shows it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>

#include "qt_test_support.h"
#include "ui/controls.h"
#include "ui/qt/player_strip.h"
#include "ui/qt/qt_window_system.h"
#include "ui/qt/widgets.h"

namespace lirova::ui::qt {
namespace {

namespace mw = main_window;
using testing::RecordingSink;

class MainWindowView : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings settings;
    settings.api_host = "music.example.net";
    ws_ = std::make_unique<QtWindowSystem>(settings, [] {});
    ws_->set_event_sink(&sink_);
    ws_->load_window(WindowId::Main);
    window_ = ws_->window_widget(WindowId::Main);
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
  }

  QWidget* widget(Control control) const { return qobject_cast<QWidget*>(ws_->control_object(control)); }

  RecordingSink sink_;
  std::unique_ptr<QtWindowSystem> ws_;
  QWidget* window_ = nullptr;
};

TEST_F(MainWindowView, OpensInTheMiddleOfTheScreen) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_LE((window_->frameGeometry().center() - screen.center()).manhattanLength(), 2);
  EXPECT_EQ(ws_->window_left(WindowId::Main), window_->frameGeometry().left());
}

TEST_F(MainWindowView, HanTextUsesSimplifiedChineseFonts) {
  // Sizes and weights are the table's (the generic layout test); the families are the same everywhere.
  const QFont title = widget(mw::title_label)->font();
  EXPECT_EQ(title.families().value(0), QStringLiteral("Microsoft YaHei"));
  EXPECT_TRUE(title.families().contains(QStringLiteral("Noto Sans CJK SC")));
  // Without Microsoft YaHei the window falls back to a font with SC glyph forms.
  const QFontInfo used(widget(mw::netease_tab)->font());
  EXPECT_TRUE(used.family() == QStringLiteral("Microsoft YaHei") || used.family().contains(QStringLiteral("CJK SC")) ||
              used.family() == QStringLiteral("WenQuanYi Micro Hei"))
      << used.family().toStdString();
}

TEST_F(MainWindowView, APressOnTheStatusLineReachesThePlayerStripBelowIt) {
  const QPoint inside_status = widget(mw::status_line)->geometry().center();
  QWidget* hit = window_->childAt(inside_status);
  EXPECT_TRUE(hit == widget(mw::player_strip) || widget(mw::player_strip)->isAncestorOf(hit))
      << hit->metaObject()->className() << " " << hit->objectName().toStdString();
}

TEST_F(MainWindowView, DraggingTheTopStripMovesTheWindow) {
  const QPoint before = window_->pos();
  QTest::mousePress(window_, Qt::LeftButton, {}, QPoint(400, 15));
  QTest::mouseMove(window_, QPoint(450, 25));
  QTest::mouseRelease(window_, Qt::LeftButton, {}, QPoint(450, 25));
  EXPECT_EQ(window_->pos(), before + QPoint(50, 10));

  // Below the strip the window stays put.
  const QPoint after_drag = window_->pos();
  QTest::mousePress(window_, Qt::LeftButton, {}, QPoint(400, 415));
  QTest::mouseMove(window_, QPoint(450, 425));
  QTest::mouseRelease(window_, Qt::LeftButton, {}, QPoint(450, 425));
  EXPECT_EQ(window_->pos(), after_drag);
}

// A mouse event as the window system would deliver it, with the buttons held.
void send_mouse(QWidget* window, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent event(type, QPointF(at), QPointF(window->mapToGlobal(at)), button, held, Qt::NoModifier);
  QApplication::sendEvent(window, &event);
}

TEST_F(MainWindowView, ADragEndsOnAnyRelease) {
  // Qt names no button in a release whose press it lost (a popup closing
  // took it); a release of another button counts too.
  for (const Qt::MouseButton released : {Qt::NoButton, Qt::RightButton, Qt::LeftButton}) {
    SCOPED_TRACE(static_cast<int>(released));
    const QPoint start = window_->pos();
    send_mouse(window_, QEvent::MouseButtonPress, QPoint(400, 15), Qt::LeftButton, Qt::LeftButton);
    send_mouse(window_, QEvent::MouseMove, QPoint(410, 20), Qt::NoButton, Qt::LeftButton);
    const QPoint dragged = window_->pos();
    EXPECT_EQ(dragged, start + QPoint(10, 5));
    send_mouse(window_, QEvent::MouseButtonRelease, QPoint(410, 20), released, Qt::LeftButton);
    // Qt's own idea of the held buttons may be stale: the window stays put.
    send_mouse(window_, QEvent::MouseMove, QPoint(500, 100), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(window_->pos(), dragged);
  }
  // A click without a move does not start one.
  const QPoint still = window_->pos();
  send_mouse(window_, QEvent::MouseButtonPress, QPoint(400, 15), Qt::LeftButton, Qt::LeftButton);
  send_mouse(window_, QEvent::MouseButtonRelease, QPoint(400, 15), Qt::LeftButton, Qt::NoButton);
  send_mouse(window_, QEvent::MouseMove, QPoint(500, 100), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(window_->pos(), still);
}

}  // namespace
}  // namespace lirova::ui::qt
