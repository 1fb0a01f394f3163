// The real main window as a native Wayland client of a headless Weston
// (tests/support/with_weston.sh): it starts, paints, searches, plays, takes
// a drag on its title strip, resizes and is maximised. Weston's headless
// back end has no seat, so nothing here types: key events reach Qt's text
// input, which needs one.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

#include "support/local_aggregator.h"
#include "support/real_main_window.h"
#include "ui/control_tables.h"
#include "ui/controls.h"
#include "ui/qt/media_engine.h"
#include "ui/qt/player_strip.h"
#include "ui/ui_logic.h"

namespace lirova::ui::qt {
namespace {

namespace mw = main_window;

TEST(WaylandWindow, StartsPaintsSearchesPlaysTakesADragAndResizes) {
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));
  lirova::testing::LocalAggregator aggregator;
  lirova::testing::RealMainWindow app(aggregator.settings());
  QWidget* window = app.window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  EXPECT_EQ(window->size(), QSize(777, 427));

  // The title strip in its colour, and the search box white inside it.
  const QImage picture = window->grab().toImage();
  const lirova::ui::Rgb title = *lirova::ui::control_spec(mw::designer::图片框2).background;
  EXPECT_EQ(picture.pixelColor(300, 20), QColor(title.red, title.green, title.blue));
  EXPECT_EQ(picture.pixelColor(300, 47), QColor(255, 255, 255));

  auto* box = qobject_cast<QLineEdit*>(app.widget(mw::search_box));
  auto* search = qobject_cast<QAbstractButton*>(app.widget(mw::search_button));
  ASSERT_NE(box, nullptr);
  ASSERT_NE(search, nullptr);
  box->setText(QStringLiteral("no-such-song-anywhere"));
  search->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !app.logic().search_state().results.empty(); }, 20000));

  auto* list = qobject_cast<QAbstractItemView*>(app.widget(mw::result_list));
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount() > 0; }, 5000));
  const QPoint row = list->visualRect(list->model()->index(0, 1)).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row);
  MediaEngine* engine = app.ws().media_engine();
  ASSERT_NE(engine, nullptr);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return engine->state() == MediaEngine::State::Playing && engine->position_ms() > 0; }, 20000))
      << "the first song sounds";

  // A drag on the strip asks the compositor to move the window (a client
  // cannot place itself on Wayland); the window stays whole and shown.
  QTest::mousePress(window, Qt::LeftButton, {}, QPoint(300, 12));
  QTest::mouseMove(window, QPoint(340, 30));
  QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(340, 30));
  QTest::qWait(200);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->windowHandle()->isExposed());
  EXPECT_EQ(window->size(), QSize(777, 427));

  // It resizes, and the compositor maximises it: the list follows.
  QWidget* shown_list = app.widget(mw::result_list);
  const QSize designed_list = shown_list->size();
  window->resize(1000, 600);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->size() == QSize(1000, 600); }, 10000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown_list->size() == designed_list + QSize(223, 173); }, 5000))
      << shown_list->width() << "x" << shown_list->height();
  window->showMaximized();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->isMaximized() && window->width() > 1000; }, 10000))
      << "maximised by the compositor";
  const QSize grown = window->size() - QSize(777, 427);
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown_list->size() == designed_list + grown; }, 5000));
  window->showNormal();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isMaximized() && window->size() == QSize(1000, 600); }, 10000))
      << window->width() << "x" << window->height();
}

}  // namespace
}  // namespace lirova::ui::qt
