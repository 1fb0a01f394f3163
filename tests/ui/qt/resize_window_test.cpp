// The main window resized and maximised for real: every control follows its
// row's edges, the list grows with the window, the smallest size holds, and
// the parts of the strip (lyrics line and panel, download summary) follow
// too. Runs offscreen, and under Xvfb with a window manager, where the
// maximise goes through the window manager.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGuiApplication>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QWindow>

#include "qt_test_support.h"
#include "support/fake_window_system.h"
#include "ui/control_tables.h"
#include "ui/controls.h"
#include "ui/qt/lyrics_panel.h"
#include "ui/qt/player_strip.h"
#include "ui/qt/qt_window_system.h"
#include "ui/qt/widgets.h"

namespace lirova::ui::qt {
namespace {

namespace mw = main_window;

QRect rect_of(const Box& box) { return QRect(box.left, box.top, box.width, box.height); }

class ResizeWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ws_ = std::make_unique<QtWindowSystem>(Settings{}, [] {});
    ws_->load_window(WindowId::Main);
    window_ = ws_->window_widget(WindowId::Main);
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
  }
  void TearDown() override {
    ws_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  QWidget* widget(Control control) const { return qobject_cast<QWidget*>(ws_->control_object(control)); }
  QRect in_window(Control control) const {
    QWidget* shown = widget(control);
    return QRect(shown->mapTo(window_, QPoint(0, 0)), shown->size());
  }
  // Waits for the window system to give the window that size.
  bool reaches(QSize size) const {
    return QTest::qWaitFor([&] { return window_->size() == size; }, 5000);
  }

  // Every control where its row lays it out, and where the in-memory window
  // system puts it for the same size.
  void expect_rows_followed() const {
    const QSize size = window_->size();
    FakeWindowSystem fake;
    fake.load_window(WindowId::Main);
    fake.resize_window(WindowId::Main, size.width(), size.height());
    for (const ControlSpec& control_row : window_spec(WindowId::Main).controls) {
      if (control_row.kind == ControlKind::Timer) continue;
      SCOPED_TRACE(std::string(control_row.control.name));
      EXPECT_EQ(widget(control_row.control)->geometry(), rect_of(laid_out(control_row, size.width(), size.height())));
      const FakeControlState& faked = fake.control(control_row.control);
      EXPECT_EQ(in_window(control_row.control), QRect(faked.left, faked.top, faked.width, faked.height));
    }
  }

  std::unique_ptr<QtWindowSystem> ws_;
  QWidget* window_ = nullptr;
};

TEST_F(ResizeWindow, ControlsFollowTheirEdgesAndTheSmallestSizeHolds) {
  window_->resize(1200, 800);
  ASSERT_TRUE(reaches(QSize(1200, 800)));
  expect_rows_followed();
  // A few places written out, so that the rule is not only checked against itself.
  EXPECT_EQ(in_window(mw::result_list), QRect(8, 106, 1183, 631));
  EXPECT_EQ(in_window(mw::close_button).topLeft(), QPoint(1167, 5));
  EXPECT_EQ(in_window(mw::search_button), QRect(1071, 34, 120, 26));
  EXPECT_EQ(in_window(mw::netease_tab), QRect(8, 73, 190, 24));
  EXPECT_EQ(in_window(mw::baidu_tab), QRect(1000, 73, 191, 24));
  EXPECT_EQ(in_window(mw::player_strip), QRect(7, 738, 1143, 32));
  EXPECT_EQ(in_window(mw::download_button).topLeft(), QPoint(1150, 738));
  EXPECT_EQ(in_window(mw::join_group_button).topLeft(), QPoint(1128, 769));

  // The parts of the strip: the lyrics panel over the list's right end, the
  // lyrics line between the site line and 加入QQ群.
  PlayerStrip* strip = ws_->player_strip_widget();
  ASSERT_NE(strip, nullptr);
  const QRect list = in_window(mw::result_list);
  EXPECT_EQ(strip->lyrics_panel()->geometry().right(), list.right() - 1);
  EXPECT_EQ(strip->lyrics_panel()->geometry().bottom(), list.bottom() - 20);
  EXPECT_EQ(strip->lyric_line()->geometry().right(), in_window(mw::join_group_button).left() - 9);
  EXPECT_EQ(strip->lyric_line()->geometry().top(), in_window(mw::site_line).top());

  // The address column takes the room the others leave.
  auto* table = qobject_cast<QTableView*>(widget(mw::result_list));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->columnWidth(kAddressColumn), table->viewport()->width() - 50 - 150 - 150);

  window_->resize(500, 300);
  ASSERT_TRUE(reaches(QSize(777, 427)));
  expect_rows_followed();
  EXPECT_EQ(in_window(mw::result_list), QRect(8, 106, 760, kResultListHeight));
  EXPECT_EQ(table->columnWidth(kAddressColumn), 410) << "as designed";
}

TEST_F(ResizeWindow, TheFilledListEndsWhereLoadMoreBeginsAtAnySize) {
  ws_->shorten_control(mw::result_list, kFilledResultListTrim);
  for (const QSize size : {QSize(1000, 600), QSize(777, 427)}) {
    window_->resize(size);
    ASSERT_TRUE(reaches(size));
    EXPECT_EQ(in_window(mw::result_list).bottom() + 1, in_window(mw::load_more_button).top()) << size.width();
  }
  EXPECT_EQ(widget(mw::result_list)->height(), kFilledResultListHeight);
}

TEST_F(ResizeWindow, ADoubleClickOnTheTitleStripMaximisesAndRestores) {
  const QSize screen = window_->screen()->availableGeometry().size();
  // Between the title and the clock line: the strip itself.
  QTest::mouseDClick(window_, Qt::LeftButton, {}, QPoint(200, 16));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->isMaximized() && window_->size() == screen; }, 5000))
      << window_->size().width() << "x" << window_->size().height();
  expect_rows_followed();
  EXPECT_EQ(in_window(mw::result_list).size(), QSize(screen.width() - 17, screen.height() - 169));

  QTest::mouseDClick(window_, Qt::LeftButton, {}, QPoint(200, 16));
  ASSERT_TRUE(reaches(QSize(777, 427)));
  EXPECT_FALSE(window_->isMaximized());
  expect_rows_followed();
}

TEST_F(ResizeWindow, TheWindowSystemsMaximiseIsFollowed) {
  const QSize screen = window_->screen()->availableGeometry().size();
  window_->windowHandle()->setWindowStates(Qt::WindowMaximized);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->size() == screen; }, 5000))
      << window_->size().width() << "x" << window_->size().height();
  expect_rows_followed();
  // A maximised window has no edges to resize from.
  auto* frameless = qobject_cast<FramelessWindow*>(window_);
  ASSERT_NE(frameless, nullptr);
  EXPECT_EQ(frameless->edges_at(QPoint(1, 1)), Qt::Edges());
}

TEST_F(ResizeWindow, PressesNearTheEdgesResize) {
  auto* frameless = qobject_cast<FramelessWindow*>(window_);
  ASSERT_NE(frameless, nullptr);
  struct Case {
    QPoint at;
    Qt::Edges edges;
  };
  const Case cases[] = {
      {{0, 200}, Qt::LeftEdge},
      {{776, 200}, Qt::RightEdge},
      {{400, 0}, Qt::TopEdge},
      {{400, 426}, Qt::BottomEdge},
      {{2, 2}, Qt::LeftEdge | Qt::TopEdge},
      {{770, 1}, Qt::RightEdge | Qt::TopEdge},  // along the top, near the corner
      {{1, 420}, Qt::LeftEdge | Qt::BottomEdge},
      {{775, 425}, Qt::RightEdge | Qt::BottomEdge},
      {{400, 200}, Qt::Edges()},
      {{6, 16}, Qt::Edges()},  // in the title strip, away from the edge: moves
  };
  for (const Case& c : cases) EXPECT_EQ(frameless->edges_at(c.at), c.edges) << c.at.x() << "," << c.at.y();

  // Dragged from the bottom-right corner by the window itself, where the
  // window system cannot resize (offscreen). A window manager resizes by the
  // real pointer, which synthetic events do not move.
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) return;
  const QPoint corner(775, 425);
  QWindow* handle = window_->windowHandle();
  QTest::mousePress(handle, Qt::LeftButton, {}, corner);
  QTest::mouseMove(handle, corner + QPoint(100, 50));
  QTest::mouseRelease(handle, Qt::LeftButton, {}, corner + QPoint(100, 50));
  ASSERT_TRUE(reaches(QSize(877, 477)));
  expect_rows_followed();
  // Not below the smallest size, however far the pointer goes.
  const QPoint left_edge(0, 200);
  QTest::mousePress(handle, Qt::LeftButton, {}, left_edge);
  QTest::mouseMove(handle, left_edge + QPoint(400, 0));
  QTest::mouseRelease(handle, Qt::LeftButton, {}, left_edge + QPoint(400, 0));
  ASSERT_TRUE(reaches(QSize(777, 477)));
}

}  // namespace
}  // namespace lirova::ui::qt
