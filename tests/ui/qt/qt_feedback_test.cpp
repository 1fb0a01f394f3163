// The feedback window in the real application window against a database
// address that takes the connection and never says a word.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include "qt_test_support.h"
#include "store/feedback_store.h"
#include "support/fake_mysql_peer.h"
#include "support/real_main_window.h"
#include "ui/control_tables.h"

namespace lirova::ui::qt {
namespace {

TEST(FeedbackWindowSilentDatabase, TheWindowWorksWhileTheConnectWaits) {
  auto peer = lirova::testing::FakeMysqlPeer::silent();
  ASSERT_GT(peer.port(), 0);
  Settings settings;
  settings.db_host = "127.0.0.1";
  settings.db_port = peer.port();
  settings.db_user = "lirova";
  settings.db_password = "pw";
  const auto store = make_mariadb_feedback_store(settings);
  lirova::testing::RealMainWindow app(settings, store.get());
  QtWindowSystem& ws = app.ws();
  ASSERT_TRUE(app.wait_until_active());

  QTest::mouseClick(app.widget(main_window::menu_button), Qt::LeftButton, {}, QPoint(12, 12));
  QTest::mouseClick(qobject_cast<QWidget*>(ws.control_object(menu_popup::about_button)), Qt::LeftButton);
  QTest::mousePress(qobject_cast<QWidget*>(ws.control_object(about_window::feedback_link)), Qt::LeftButton);
  ASSERT_TRUE(ws.window_exists(WindowId::Feedback));
  ASSERT_TRUE(QTest::qWaitFor([&] { return peer.connections() == 1; }, 5000));

  // The connect waits on the peer; the window takes the user's typing.
  auto* message = qobject_cast<QPlainTextEdit*>(ws.control_object(feedback_window::feedback_text));
  ASSERT_NE(message, nullptr);
  message->setFocus();
  QTest::keyClicks(message, "still here");
  // Everything queued so far has been handled once this comes round; the
  // peer answers nothing before it is stopped.
  bool round_trip = false;
  QTimer::singleShot(0, message, [&] { round_trip = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return round_trip; }, 5000));
  EXPECT_EQ(message->toPlainText(), QStringLiteral("still here"));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no answer yet";

  // The peer gives up: the failure shows, in the window that is still open.
  testing::SeenMessageBox seen;
  testing::answer_next_message_box(ws, &seen);
  peer.stop();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.text.isEmpty(); }, 10000));
  EXPECT_EQ(seen.text, QStringLiteral("数据库连接失败"));
  EXPECT_EQ(message->toPlainText(), QStringLiteral("still here"));
}

}  // namespace
}  // namespace lirova::ui::qt
