// Desktop notifications of finished and failed downloads, through a private
// session bus (dbus-run-session) to a recording notification server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <memory>

#include "support/local_http_servers.h"
#include "support/recording_notification_server.h"
#include "support/stand_in_download_window.h"
#include "ui/qt/desktop_notifier.h"
#include "ui/qt/download_manager.h"

namespace lirova::ui::qt {
namespace {

namespace fs = std::filesystem;
using lirova::testing::RecordingNotificationServer;

// Generous: a loaded machine may be slow, and a pass ends the wait at once.
constexpr int kWaitMs = 20000;

class DownloadNotifications : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(recorder.registered()) << "run under dbus-run-session";
    ASSERT_FALSE(dir.empty());
  }

  QString url(const char* path) const { return QString::fromStdString(server.url(path)); }

  RecordingNotificationServer recorder;
  lirova::testing::LocalHttpServer server{[](httplib::Server& http) {
    http.Get("/song.mp3",
             [](const httplib::Request&, httplib::Response& res) { res.set_content("mp3", "audio/mpeg"); });
    http.Get("/gone.mp3", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  }};
  // Last, so that its downloads end before the server goes.
  lirova::testing::StandInDownloadWindow stand_in{"lirova-notify"};
  const fs::path dir = stand_in.folder.path();
  std::unique_ptr<QWidget>& window = stand_in.window;
  DownloadManager* const manager = stand_in.manager;
};

TEST_F(DownloadNotifications, AFinishedDownloadNotifiesAndItsActionShowsTheFileInItsFolder) {
  manager->start(url("/song.mp3"), QStringLiteral("周杰伦 - 晴天"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.notifications().size() == 1; }, kWaitMs));
  const auto& shown = recorder.notifications()[0];
  const QString saved = QString::fromStdString((dir / "周杰伦 - 晴天.mp3").string());
  EXPECT_EQ(shown.app_name, QStringLiteral("Lirova"));
  EXPECT_EQ(shown.app_icon, QStringLiteral("lirova"));
  EXPECT_EQ(shown.summary, QStringLiteral("下载完成：周杰伦 - 晴天"));
  EXPECT_EQ(shown.body, QStringLiteral("已保存到 ") + saved);
  EXPECT_TRUE(shown.actions.contains(QStringLiteral("open-folder")));
  EXPECT_EQ(shown.actions.at(shown.actions.indexOf(QStringLiteral("open-folder")) + 1), QStringLiteral("打开文件夹"));
  EXPECT_EQ(shown.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("lirova"));

  const QStringList expected{QUrl::fromLocalFile(saved).toString(QUrl::FullyEncoded)};
  recorder.press(shown.id + 100, QStringLiteral("open-folder"));  // someone else's notification
  recorder.press(shown.id, QStringLiteral("open-folder"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.shown_items().empty(); }, kWaitMs));
  // The stray press was delivered first; nothing reports that it was ignored,
  // but an item it asked for would follow within moments.
  EXPECT_FALSE(QTest::qWaitFor([&] { return recorder.shown_items().size() > 1; }, 100));
  ASSERT_EQ(recorder.shown_items().size(), 1u);
  EXPECT_EQ(recorder.shown_items()[0], expected);

  // The notice's own button does the same.
  auto* open_folder = window->findChild<QPushButton*>(QStringLiteral("download_open_folder"));
  ASSERT_NE(open_folder, nullptr);
  open_folder->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.shown_items().size() == 2; }, kWaitMs));
  EXPECT_EQ(recorder.shown_items()[1], expected);
}

TEST_F(DownloadNotifications, AFailedDownloadNotifiesWithoutAnAction) {
  manager->start(url("/gone.mp3"), QStringLiteral("a <b> & c"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.notifications().size() == 1; }, kWaitMs));
  const auto& shown = recorder.notifications()[0];
  EXPECT_EQ(shown.summary, QStringLiteral("下载失败：a <b> & c"));
  EXPECT_EQ(shown.body, QStringLiteral("下载失败：服务器返回 404，文件未保存"));
  EXPECT_TRUE(shown.actions.isEmpty());
}

// Summary and body show as written: the body is escaped only for a server
// that reads markup in it.
TEST(DesktopNotifierText, TheBodyIsEscapedForAServerThatReadsMarkup) {
  const QString markup = QStringLiteral("<img src=\"/dev/zero\"> & <b>x</b>");
  const struct {
    QStringList capabilities;
    QString body;
  } cases[] = {
      {{QStringLiteral("body")}, markup},
      {{QStringLiteral("body"), QStringLiteral("body-markup")},
       QStringLiteral("&lt;img src=&quot;/dev/zero&quot;&gt; &amp; &lt;b&gt;x&lt;/b&gt;")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capabilities.join(u' ').toStdString());
    RecordingNotificationServer recorder;
    ASSERT_TRUE(recorder.registered());
    recorder.capabilities = c.capabilities;
    DesktopNotifier notifier;
    notifier.notify(markup, markup);
    notifier.notify(markup, markup);  // the second waits for the same answer
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.notifications().size() == 2; }, kWaitMs));
    for (const auto& shown : recorder.notifications()) {
      EXPECT_EQ(shown.summary, markup);
      EXPECT_EQ(shown.body, c.body);
    }
  }
}

}  // namespace
}  // namespace lirova::ui::qt
