// Desktop notifications of finished and failed downloads, through a private
// session bus (dbus-run-session) to a recording notification server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "support/local_http_servers.h"
#include "support/recording_notification_server.h"
#include "support/small_disk.h"
#include "support/stand_in_download_window.h"
#include "ui/qt/desktop_notifier.h"
#include "ui/qt/download_manager.h"
#include "ui/qt/downloads_view.h"
#include "ui/qt/qt_text.h"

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

  std::string url(const char* path) const { return server.url(path); }
  static Song song(const std::string& url, const QString& singer = QStringLiteral("周杰伦"),
                   const QString& title = QStringLiteral("晴天")) {
    return Song{to_text(title), to_text(singer), url, "", "netease"};
  }

  RecordingNotificationServer recorder;
  lirova::testing::LocalHttpServer server{[](httplib::Server& http) {
    http.Get("/song.mp3",
             [](const httplib::Request&, httplib::Response& res) { res.set_content("mp3", "audio/mpeg"); });
    http.Get("/gone.mp3", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    http.Get("/broken.mp3", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    http.Get("/big.mp3", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(1 << 20, 'x'), "audio/mpeg");
    });
  }};
  // Last, so that its downloads end before the server goes.
  lirova::testing::StandInDownloadWindow stand_in{"lirova-notify"};
  const fs::path dir = stand_in.folder.path();
  std::unique_ptr<QWidget>& window = stand_in.window;
  std::unique_ptr<DownloadManager>& manager = stand_in.manager;
};

TEST_F(DownloadNotifications, AFinishedDownloadNotifiesAndItsActionShowsTheFileInItsFolder) {
  manager->start_many({song(url("/song.mp3"))});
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

  // The view's own button does the same for the selected item.
  DownloadsView* view = manager->open_view();
  view->table()->selectRow(0);
  auto* open_folder = view->findChild<QPushButton*>(QStringLiteral("downloads_open_folder"));
  ASSERT_NE(open_folder, nullptr);
  open_folder->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.shown_items().size() == 2; }, kWaitMs));
  EXPECT_EQ(recorder.shown_items()[1], expected);
}

TEST_F(DownloadNotifications, AFailedDownloadNotifiesWithoutAnAction) {
  manager->start_many({song(url("/gone.mp3"), QStringLiteral("a <b>"), QStringLiteral("& c"))});
  ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.notifications().size() == 1; }, kWaitMs));
  const auto& shown = recorder.notifications()[0];
  EXPECT_EQ(shown.summary, QStringLiteral("下载失败：a <b> - & c"));
  EXPECT_EQ(shown.body, QStringLiteral("失败：服务器出错（HTTP 404）"));
  EXPECT_TRUE(shown.actions.isEmpty());
}

// Why a download failed, in the user's words, alike in the window's notice
// and in the notification; the technical text is for the diagnostics log.
TEST_F(DownloadNotifications, FailuresAreSaidInTheUsersWords) {
  lirova::testing::SmallDisk disk(256 * 1024);  // smaller than /big.mp3
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  std::ofstream(dir / "a file") << "not a folder";
  const std::string refused = "http://127.0.0.1:" + std::to_string(lirova::testing::unused_loopback_port()) + "/1.mp3";
  const struct {
    const char* what;
    std::string url;
    std::string folder;
    QString said;
  } cases[] = {
      {"a refused port", refused, dir.string(), QStringLiteral("无法连接到歌曲服务器")},
      {"404", url("/gone.mp3"), dir.string(), QStringLiteral("服务器出错（HTTP 404）")},
      {"500", url("/broken.mp3"), dir.string(), QStringLiteral("服务器出错（HTTP 500）")},
      {"a full disk", url("/big.mp3"), disk.path().string(), QStringLiteral("磁盘已满")},
      {"a missing folder", url("/song.mp3"), (dir / "a file" / "songs").string(), QStringLiteral("文件夹不存在")},
  };
  DownloadLimits limits;
  limits.min_free_bytes = 0;  // the disk fills
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    lirova::testing::StandInDownloadWindow saving("lirova-notify-failures", limits);
    saving.save_into(c.folder);
    const std::size_t before = recorder.notifications().size();
    saving.manager->start_many({song(c.url, QStringLiteral("a"), QStringLiteral("b"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.notifications().size() == before + 1; }, kWaitMs));
    const QString expected = QStringLiteral("失败：%1").arg(c.said);
    EXPECT_EQ(recorder.notifications().back().summary, QStringLiteral("下载失败：a - b"));
    EXPECT_EQ(recorder.notifications().back().body, expected);
    QTableWidget* table = saving.manager->open_view()->table();
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 3)->text(), expected);
  }
  // The full disk keeps the part file, for a later try, and nothing else.
  for (const std::string& file : lirova::testing::files_in(disk.path())) EXPECT_TRUE(file.ends_with(".part")) << file;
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
