// The downloads in the real main window, offscreen, with a library: a batch
// against a song server the test starts, seen through the summary and the
// downloads view, which lives in "我的" at 下载.
// With LIROVA_README_PICTURES_DIR set, the window's picture with the view for
// the README is saved there as downloads_view.png.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "library/library_session.h"
#include "support/local_http_servers.h"
#include "support/real_main_window.h"
#include "support/test_files.h"
#include "ui/controls.h"
#include "ui/qt/download_manager.h"
#include "ui/qt/downloads_view.h"
#include "ui/qt/qt_text.h"

namespace lirova::ui::qt {
namespace {

namespace fs = std::filesystem;

constexpr int kWaitMs = 20000;
enum Column { kSong, kProgress, kSpeed, kStatus };

Song song(const std::string& url, const QString& title) {
  return Song{to_text(title), to_text(QStringLiteral("周杰伦")), url, {}, "qq"};
}

namespace mw = main_window;

class DownloadsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    app_.logic().set_library(&session_);
    session_.open({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return session_.ready(); }, 10000));
    ASSERT_TRUE(app_.wait_until_active());
  }

  static Settings polite_but_quick() {
    Settings settings;
    settings.download_host_gap_ms = 0;
    settings.download_tries = 3;
    settings.download_concurrency = 3;  // the two slow ones and one more
    return settings;
  }

  QString cell(int row, Column column) const {
    QTableWidget* table = view()->table();
    return row < table->rowCount() ? table->item(row, column)->text() : QString();
  }
  DownloadsView* view() const { return app_.window()->findChild<DownloadsView*>(QStringLiteral("downloads_view")); }
  QString summary() const {
    const auto* button = app_.window()->findChild<QPushButton*>(QStringLiteral("download_summary"));
    return button != nullptr && button->isVisibleTo(app_.window()) ? button->text() : QString();
  }
  void act(const char* button, int row) {
    view()->table()->selectRow(row);
    view()->findChild<QPushButton*>(QString::fromLatin1(button))->click();
  }
  bool wait_for(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, kWaitMs); }
  // The view shows in "我的", at 下载, in the songs' place.
  bool shown_in_library() const {
    const auto* entries = qobject_cast<QListWidget*>(app_.widget(mw::library_entries));
    return view() != nullptr && view()->isVisible() && !view()->isWindow() &&
           view()->parentWidget() == app_.widget(mw::downloads_area) && entries->isVisible() &&
           entries->currentItem() != nullptr && entries->currentItem()->text() == QStringLiteral("下载") &&
           !app_.widget(mw::library_songs)->isVisible() && !app_.widget(mw::result_list)->isVisible();
  }

  std::atomic<bool> release_{false};  // the slow songs may end
  std::atomic<bool> found_{false};    // /moved.mp3 is there
  std::atomic<int> busy_asked_{0};
  lirova::testing::LocalHttpServer songs_{[this](httplib::Server& http) {
    // 64 KiB a tick until released, then up to 1 MiB: progress and speed to show.
    http.Get(R"(/slow/(\d+).mp3)", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("audio/mpeg", [this](size_t offset, httplib::DataSink& sink) {
        if (release_ && offset >= (1u << 20)) {
          sink.done();
          return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(release_ ? 0 : 50));
        const std::string block(64 * 1024, 'm');
        return sink.write(block.data(), block.size());
      });
    });
    http.Get("/quick.mp3", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(300 * 1024, 'q'), "audio/mpeg");
    });
    // Busy once: retried by itself.
    http.Get("/busy.mp3", [this](const httplib::Request&, httplib::Response& res) {
      if (busy_asked_++ == 0) {
        res.status = 503;
        res.set_header("Retry-After", "0");
        return;
      }
      res.set_content("busy no more", "audio/mpeg");
    });
    // Not there until the test puts it there: retried by hand.
    http.Get("/moved.mp3", [this](const httplib::Request&, httplib::Response& res) {
      if (!found_) {
        res.status = 404;
        return;
      }
      res.set_content("found again", "audio/mpeg");
    });
  }};
  lirova::testing::TempDir folder_{"lirova-downloads-window"};
  lirova::testing::RealMainWindow app_{polite_but_quick(), nullptr, folder_.string()};
  lirova::testing::TempDir library_dir_{"lirova-downloads-window-library"};
  LibrarySession session_{(library_dir_.path() / "library.db").string(),
                          [this](std::function<void()> call) { app_.ws().run_in_turn(std::move(call)); }};
};

TEST_F(DownloadsWindow, ABatchShowsProgressFailsWithItsReasonAndIsRetriedPausedAndResumed) {
  app_.downloads().start_many({song(songs_.url("/slow/1.mp3"), QStringLiteral("晴天")),
                               song(songs_.url("/slow/2.mp3"), QStringLiteral("七里香")),
                               song(songs_.url("/quick.mp3"), QStringLiteral("稻香")),
                               song(songs_.url("/busy.mp3"), QStringLiteral("夜曲")),
                               song(songs_.url("/moved.mp3"), QStringLiteral("告白气球"))});
  ASSERT_TRUE(wait_for([&] { return summary().startsWith(QStringLiteral("下载中 0 / 5")); }))
      << summary().toStdString();
  app_.window()->findChild<QPushButton*>(QStringLiteral("download_summary"))->click();
  ASSERT_TRUE(wait_for([&] { return shown_in_library(); }));

  // The slow ones run with their progress and speed; the missing one fails
  // with its reason; the busy one is tried again by itself.
  ASSERT_TRUE(wait_for([&] {
    return !cell(0, kProgress).isEmpty() && cell(0, kSpeed).endsWith(QStringLiteral("/s")) &&
           cell(2, kStatus).startsWith(QStringLiteral("已保存到")) &&
           cell(3, kStatus).startsWith(QStringLiteral("已保存到")) &&
           cell(4, kStatus).startsWith(QStringLiteral("失败"));
  })) << cell(0, kProgress).toStdString()
      << " | " << cell(0, kSpeed).toStdString() << " | " << cell(3, kStatus).toStdString() << " | "
      << cell(4, kStatus).toStdString();
  EXPECT_EQ(cell(0, kStatus), QStringLiteral("下载中"));
  EXPECT_EQ(cell(4, kStatus), QStringLiteral("失败：服务器出错（HTTP 404）"));
  EXPECT_EQ(cell(0, kSong), QStringLiteral("周杰伦 - 晴天"));
  EXPECT_EQ(busy_asked_, 2);

  act("downloads_pause", 1);
  EXPECT_EQ(cell(1, kStatus), QStringLiteral("已暂停"));
  EXPECT_EQ(summary(), QStringLiteral("下载中 2 / 5，1 首失败"));

  const QString pictures = qEnvironmentVariable("LIROVA_README_PICTURES_DIR");
  if (!pictures.isEmpty()) {
    view()->table()->clearSelection();
    view()->table()->setCurrentItem(nullptr);
    QTest::qWait(300);
    ASSERT_TRUE(app_.window()->grab().save(QDir(pictures).filePath(QStringLiteral("downloads_view.png"))));
  }

  found_ = true;
  act("downloads_retry", 4);
  release_ = true;
  act("downloads_resume", 1);
  ASSERT_TRUE(wait_for([&] { return summary() == QStringLiteral("下载完成 5 首"); })) << summary().toStdString();
  EXPECT_EQ(lirova::testing::read_file(folder_.path() / "周杰伦 - 告白气球.mp3"), "found again");
  EXPECT_EQ(lirova::testing::read_file(folder_.path() / "周杰伦 - 夜曲.mp3"), "busy no more");
  EXPECT_EQ(fs::file_size(folder_.path() / "周杰伦 - 七里香.mp3"), 1u << 20);
  EXPECT_EQ(lirova::testing::files_in(folder_.path()).size(), 5u);
}

// With no summary showing, Ctrl+J still opens the view; a service tab brings
// the results back.
TEST_F(DownloadsWindow, CtrlJOpensTheViewWithoutASummaryAndATabPutsItAway) {
  EXPECT_EQ(summary(), QString());
  QTest::keyClick(app_.window(), Qt::Key_J, Qt::ControlModifier);
  ASSERT_TRUE(wait_for([&] { return shown_in_library(); }));
  QTest::mousePress(app_.widget(mw::netease_tab), Qt::LeftButton);
  ASSERT_TRUE(wait_for([&] { return app_.widget(mw::result_list)->isVisible(); }));
  EXPECT_FALSE(view()->isVisible());
  EXPECT_FALSE(app_.widget(mw::library_entries)->isVisible());
}

// Without a library this run, the view is a window of its own.
TEST(DownloadsWindowWithoutLibrary, CtrlJOpensTheViewInAWindowOfItsOwn) {
  lirova::testing::RealMainWindow app{Settings{}};
  ASSERT_TRUE(app.wait_until_active());
  QTest::keyClick(app.window(), Qt::Key_J, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const auto* view = app.window()->findChild<DownloadsView*>(QStringLiteral("downloads_view"));
        return view != nullptr && view->isVisible() && view->isWindow();
      },
      kWaitMs));
  EXPECT_TRUE(app.widget(mw::result_list)->isVisible());
}

}  // namespace
}  // namespace lirova::ui::qt
