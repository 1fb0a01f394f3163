// Pictures of every window at its default size, for comparing the look
// before and after a change: with LIROVA_WINDOW_PICTURES_DIR set, each is
// saved there as a PNG (cmp the two folders); without it the test is skipped.
// Song addresses name a fixed port and the clock line a fixed time, so that
// two runs give the same bytes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "aggregator/server.h"
#include "qt_test_support.h"
#include "store/feedback_store.h"
#include "support/local_aggregator.h"
#include "support/local_http_servers.h"
#include "support/real_main_window.h"
#include "ui/controls.h"

namespace {

using namespace lirova;
namespace mw = ui::main_window;

constexpr int kAddressPort = 8080;

// Connects, so that the feedback window opens without a box over it.
class ReachableStore : public FeedbackStore {
 public:
  bool connect() override { return true; }
  bool insert_feedback(const Text&, const Text&) override { return true; }
};

class WindowPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = qEnvironmentVariable("LIROVA_WINDOW_PICTURES_DIR");
    if (folder_.isEmpty()) GTEST_SKIP() << "LIROVA_WINDOW_PICTURES_DIR names no folder";
    ASSERT_TRUE(QDir().mkpath(folder_));
    // A blinking text cursor would be caught at either phase.
    QApplication::setCursorFlashTime(0);
  }

  void save(QWidget* window, const char* name) {
    ASSERT_NE(window, nullptr) << name;
    for (auto* clock : window->findChildren<QLabel*>(QString::fromUtf8(mw::clock_line.name.data())))
      clock->setText(QStringLiteral("2026-12-17 12:00:00  星期四"));
    QTest::qWait(50);
    ASSERT_TRUE(window->grab().save(QDir(folder_).filePath(QString::fromUtf8(name) + QStringLiteral(".png"))));
  }

  QString folder_;
};

TEST_F(WindowPictures, EveryWindowAtItsDefaultSize) {
  lirova::testing::LocalHttpServer server;
  ASSERT_TRUE(server.running());
  sample::install_routes(server.http(), {}, kAddressPort);
  server.start();
  ReachableStore store;
  Settings settings = lirova::testing::loopback_aggregator_settings(server.port());
  settings.api_host = "127.0.0.1:" + std::to_string(kAddressPort);  // shown in the bottom strip
  lirova::testing::RealMainWindow app(settings, &store);
  ASSERT_TRUE(app.wait_until_active());
  // The clock stands still at the time save() writes.
  auto* clock = qobject_cast<QTimer*>(app.ws().control_object(mw::clock_timer));
  ASSERT_NE(clock, nullptr);
  clock->stop();
  save(app.window(), "main_empty");

  ASSERT_TRUE(app.search("love"));
  save(app.window(), "main_listed");

  app.ws().result_list().select_row(2);
  save(app.window(), "main_selected");

  QTest::mouseClick(app.widget(mw::menu_button), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.ws().window_exists(ui::WindowId::MenuPopup); }, 3000));
  save(app.ws().window_widget(ui::WindowId::MenuPopup), "menu_popup");

  auto* settings_entry = qobject_cast<QAbstractButton*>(app.ws().control_object(ui::menu_popup::settings_button));
  ASSERT_NE(settings_entry, nullptr);
  settings_entry->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.ws().window_exists(ui::WindowId::Settings); }, 3000));
  save(app.ws().window_widget(ui::WindowId::Settings), "settings");
  app.ws().destroy_window(ui::WindowId::Settings);
  QTest::mouseClick(app.widget(mw::menu_button), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.ws().window_exists(ui::WindowId::MenuPopup); }, 3000));

  auto* about = qobject_cast<QAbstractButton*>(app.ws().control_object(ui::menu_popup::about_button));
  ASSERT_NE(about, nullptr);
  about->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.ws().window_exists(ui::WindowId::About); }, 3000));
  save(app.ws().window_widget(ui::WindowId::About), "about");

  // The feedback window says how its connection went in a box of its own.
  ui::qt::testing::SeenMessageBox box;
  ui::qt::testing::answer_next_message_box(app.ws(), &box);
  QTest::mouseClick(app.widget(ui::about_window::feedback_link), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !box.text.isEmpty(); }, 5000));
  save(app.ws().window_widget(ui::WindowId::Feedback), "feedback");
}

}  // namespace
