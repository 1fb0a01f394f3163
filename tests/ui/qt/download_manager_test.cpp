// The download manager, headless (offscreen), against a local server: the
// queue behind it, the folder prompt, the summary and the downloads view.
#include "ui/qt/download_manager.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

#include "support/local_http_servers.h"
#include "support/sample_audio.h"
#include "support/small_disk.h"
#include "support/stand_in_download_window.h"
#include "support/test_files.h"
#include "ui/control_tables.h"
#include "ui/controls.h"
#include "ui/qt/downloads_view.h"
#include "ui/qt/qt_text.h"

namespace lirova::ui::qt {
namespace {

namespace fs = std::filesystem;

// Generous: a loaded machine may be slow, and a pass ends the wait at once.
constexpr int kWaitMs = 20000;

using testing::files_in;
using testing::read_file;

// A song of the list, its texts given in UTF-8.
Song song(const std::string& url, const QString& title = QStringLiteral("晴天"),
          const QString& singer = QStringLiteral("周杰伦"), const QString& lyrics = {}) {
  // The fields are filled by position: title, singer, address, lyrics, source. A change of their
  // order in Song would mix up texts here without a compile error.
  return Song{to_text(title), to_text(singer), url, to_text(lyrics), "netease"};
}

// The queue as the library would keep it, in memory.
class KeptQueue final : public QueueStore {
 public:
  // Saving an id again overwrites its entry, so the map holds the latest state of each item, and
  // all() lists them in id order.
  void save(const QueueItem& item) override { items[item.id] = item; }
  void remove(QueueItemId id) override { items.erase(id); }
  std::vector<QueueItem> all() const {
    std::vector<QueueItem> out;
    for (const auto& [id, item] : items) out.push_back(item);
    return out;
  }
  std::map<QueueItemId, QueueItem> items;
};

// Members are built in the order written and destroyed in reverse, and the server's handlers reach
// the flags and the tone through this. Those must therefore stay above the server, and the window
// that downloads from it below.
class DownloadManagerTest : public ::testing::Test {
 protected:
  // With an empty dir, every dir / name would be a path relative to the working directory, so the
  // test body must not run.
  void SetUp() override { ASSERT_FALSE(dir.empty()); }

  // The status column of the downloads view, row by row.
  static QStringList statuses(DownloadManager& of) {
    QTableWidget* table = of.open_view()->table();
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row) texts << table->item(row, 3)->text();
    return texts;
  }
  QStringList statuses() const { return statuses(*manager); }
  // A failure counts as ended too, so a test that waits on this still has to check the texts or
  // the files. The count keeps a list that is not yet filled from passing as done.
  static bool all_ended(DownloadManager& of, int count) {
    const QStringList texts = statuses(of);
    return texts.size() == count && std::all_of(texts.begin(), texts.end(), [](const QString& text) {
             return text.startsWith(QStringLiteral("已保存到")) || text.startsWith(QStringLiteral("失败"));
           });
  }
  bool all_ended(int count) const { return all_ended(*manager, count); }
  // Gives an empty text both for a missing button and for a hidden one. isVisibleTo asks about the
  // button relative to the window, so the answer holds even if the window itself is not on screen.
  static QString summary(const QWidget& window) {
    const auto* button = window.findChild<QPushButton*>(QStringLiteral("download_summary"));
    return button != nullptr && button->isVisibleTo(&window) ? button->text() : QString();
  }
  QString summary() const { return summary(*window); }
  // Selects the view's rows and presses one of its buttons.
  void act(const char* button, std::initializer_list<int> rows) {
    DownloadsView* view = manager->open_view();
    view->table()->clearSelection();
    // Each select adds a whole row to the selection, which is why it is cleared first. The ASSERT
    // below leaves only this helper: the calling test goes on after a missing button.
    for (int row : rows)
      view->table()->selectionModel()->select(view->table()->model()->index(row, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    auto* pressed = view->findChild<QPushButton*>(QString::fromLatin1(button));
    ASSERT_NE(pressed, nullptr) << button;
    pressed->click();
  }

  std::string url(const char* path) const { return server.url(path); }

  // These are atomic because the test thread sets them while the server's handlers read them on
  // threads of their own.
  std::atomic<bool> stop_streaming{false};
  std::atomic<bool> release_rest{false};  // the second half of /held.flac
  std::atomic<int> flaky_asked{0};
  const std::string tone = lirova::testing::sample_audio_bytes(lirova::testing::AudioFormat::Flac);
  lirova::testing::LocalHttpServer server{[this](httplib::Server& http) {
    http.Get("/tone.flac",
             [this](const httplib::Request&, httplib::Response& res) { res.set_content(tone, "audio/flac"); });
    // The number gives songs with the same title and singer an address each, while the bytes stay
    // the same.
    http.Get(R"(/song/(\d+))",
             [](const httplib::Request&, httplib::Response& res) { res.set_content("flac bytes", "audio/flac"); });
    http.Get("/gone.mp3", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    // Missing at first, there once asked again.
    http.Get("/flaky.mp3", [this](const httplib::Request&, httplib::Response& res) {
      // The first request sees 0 and gets the 404, the next sees 1 and gets the bytes. The pause
      // and retry test counts on the 404 ending the download without a second request.
      if (flaky_asked++ == 0)
        res.status = 404;
      else
        res.set_content("mp3 bytes", "audio/mpeg");
    });
    http.Get("/big.mp3", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(3 * 1024 * 1024, 'x'), "audio/mpeg");
    });
    http.Get("/held.flac", [this](const httplib::Request&, httplib::Response& res) {
      // The provider is called again until it is done. At offset 0 it sends 12 bytes and returns;
      // the next call comes with offset 12 and holds the connection, looking at the flags every 10
      // ms. Stopping returns false and breaks the transfer off, while release, or kWaitMs running
      // out, sends the rest.
      res.set_chunked_content_provider("audio/flac", [this](size_t offset, httplib::DataSink& sink) {
        if (offset == 0) return sink.write("first half, ", 12);
        for (int waited = 0; !release_rest && !stop_streaming && waited < kWaitMs; waited += 10)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (stop_streaming) return false;
        sink.write("second half", 11);
        sink.done();
        return true;
      });
    });
  }};
  // Last, so that its downloads end before the server goes.
  testing::StandInDownloadWindow stand_in{"lirova-manager"};
  // These three are set from stand_in and so must come after it. The window and manager are
  // references to its pointers, not to the objects, so they follow whatever stand_in holds at the
  // time.
  const fs::path dir = stand_in.folder.path();
  std::unique_ptr<QWidget>& window = stand_in.window;
  std::unique_ptr<DownloadManager>& manager = stand_in.manager;
};

TEST_F(DownloadManagerTest, ABatchIsNamedByTheTemplateReplacesNothingAndIsSkippedOnceDownloaded) {
  ASSERT_TRUE(server.running());
  // Takes the plain name before the batch starts. Both songs have the same title and singer, so
  // they have to move on to (2) and (3).
  std::ofstream(dir / "周杰伦 - 晴天.flac") << "an older file";
  const std::vector<Song> batch = {song(url("/song/1")), song(url("/song/2"))};
  manager->start_many(batch);
  ASSERT_TRUE(QTest::qWaitFor([&] { return all_ended(2); }, kWaitMs)) << statuses().join('\n').toStdString();
  EXPECT_EQ(files_in(dir),
            (std::vector<std::string>{"周杰伦 - 晴天 (2).flac", "周杰伦 - 晴天 (3).flac", "周杰伦 - 晴天.flac"}));
  EXPECT_EQ(read_file(dir / "周杰伦 - 晴天.flac"), "an older file");
  EXPECT_EQ(read_file(dir / "周杰伦 - 晴天 (2).flac"), "flac bytes");
  EXPECT_TRUE(statuses().join('\n').contains(QString::fromStdString((dir / "周杰伦 - 晴天 (2).flac").string())));
  EXPECT_EQ(summary(), QStringLiteral("下载完成 2 首"));

  // Asked again: both are there already, and nothing new is fetched.
  manager->start_many(batch);
  // There is no wait here: the skip must be decided, and the summary updated, by the time
  // start_many returns.
  EXPECT_EQ(summary(), QStringLiteral("已下载过，跳过 2 首"));
  EXPECT_EQ(files_in(dir).size(), 3u);
}

TEST_F(DownloadManagerTest, FailuresSayWhyAndLeaveNoFile) {
  // One song fails at the server, the other for its address scheme. The statuses are compared in
  // the order of the batch.
  manager->start_many({song(url("/gone.mp3")), song("file:///etc/passwd")});
  ASSERT_TRUE(QTest::qWaitFor([&] { return all_ended(2); }, kWaitMs)) << statuses().join('\n').toStdString();
  EXPECT_EQ(statuses(),
            (QStringList{QStringLiteral("失败：服务器出错（HTTP 404）"), QStringLiteral("失败：不支持的下载地址")}));
  EXPECT_EQ(summary(), QStringLiteral("2 首下载失败，0 首完成"));
  EXPECT_TRUE(files_in(dir).empty());
}

TEST_F(DownloadManagerTest, ABatchAsksForOneFolderAndDecliningQueuesNothing) {
  stand_in.ask_where_to_save();
  // Polls until the dialog is a child of the window and returns null if it never comes. It uses
  // EXPECT because ASSERT cannot be used in a function that returns a value, so callers check the
  // pointer themselves.
  const auto prompt = [&] {
    QFileDialog* found = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return (found = window->findChild<QFileDialog*>(QStringLiteral("download_prompt"))) != nullptr; },
        kWaitMs));
    return found;
  };
  manager->start_many({song(url("/song/1")), song(url("/song/2"))});
  QFileDialog* declined = prompt();
  ASSERT_NE(declined, nullptr);
  declined->reject();
  QApplication::processEvents();
  // Either no queue was made at all or it is there and empty; the null check has to come first.
  EXPECT_TRUE(manager->queue() == nullptr || manager->queue()->items().empty());

  manager->start_many({song(url("/song/1")), song(url("/song/2")), song(url("/song/3"))});
  QFileDialog* asked = prompt();
  ASSERT_NE(asked, nullptr);
  EXPECT_EQ(asked->fileMode(), QFileDialog::Directory);
  // This is the name of the line edit inside Qt's own widget dialog; a native dialog would not
  // have it.
  auto* name_box = asked->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(name_box, nullptr);
  name_box->setText(QString::fromStdString(dir.string()));
  static_cast<QDialog*>(asked)->accept();  // QFileDialog::accept, reached through its public base
  ASSERT_TRUE(QTest::qWaitFor([&] { return all_ended(3); }, kWaitMs)) << statuses().join('\n').toStdString();
  EXPECT_EQ(files_in(dir).size(), 3u);
  // A second prompt, or the answered one not yet deleted, would be counted here.
  EXPECT_EQ(window->findChildren<QFileDialog*>().size(), 0);
}

std::string tag(const fs::path& path, const char* key) {
  TagLib::FileRef ref(path.c_str());
  // An unreadable file gives a text of its own, so that an empty result means a readable file
  // without that tag. The full-disk test relies on the difference.
  if (ref.isNull()) return "<not readable>";
  const TagLib::StringList values = ref.file()->properties()[key];
  return values.isEmpty() ? std::string() : values.front().to8Bit(true);
}

const QString kLyrics = QStringLiteral("[00:00.00]刮风这天\n[00:04.10]我试过握着你手\n");

// The song's name is chosen so that its .lrc is free too; a file already
// there is never replaced, and a song without lyrics makes no .lrc.
TEST_F(DownloadManagerTest, TheSavedSongCarriesItsTagsAndItsLyricsLieBesideItUnderAFreeName) {
  ASSERT_FALSE(tone.empty());
  // Only the lyrics name is taken, the plain .flac name is free. The pair must still move to (2)
  // together, or the song and its lyrics would no longer share a name.
  std::ofstream(dir / "周杰伦 - 晴天.lrc") << "older lyrics";
  manager->start_many({song(url("/tone.flac"), QStringLiteral("晴天"), QStringLiteral("周杰伦"), kLyrics)});
  ASSERT_TRUE(QTest::qWaitFor([&] { return all_ended(1); }, kWaitMs)) << statuses().join('\n').toStdString();
  const fs::path saved = dir / "周杰伦 - 晴天 (2).flac";
  EXPECT_EQ(files_in(dir),
            (std::vector<std::string>{"周杰伦 - 晴天 (2).flac", "周杰伦 - 晴天 (2).lrc", "周杰伦 - 晴天.lrc"}));
  EXPECT_EQ(tag(saved, "TITLE"), "晴天");
  EXPECT_EQ(tag(saved, "ARTIST"), "周杰伦");
  EXPECT_EQ(tag(saved, "LYRICS"), kLyrics.toStdString());
  EXPECT_EQ(read_file(dir / "周杰伦 - 晴天 (2).lrc"), kLyrics.toStdString());
  EXPECT_EQ(read_file(dir / "周杰伦 - 晴天.lrc"), "older lyrics");
}

// A disk that fills while the song is tagged: the song is saved untagged and
// byte for byte as it came, never with part of its audio lost.
TEST_F(DownloadManagerTest, AFullDiskWhileTaggingLeavesTheSongWhole) {
  ASSERT_FALSE(tone.empty());
  constexpr long long kPage = 4096;
  // Rounds up to whole pages: 10000 bytes give (10000 + 4095) / 4096 = 3. The disk then has two
  // pages to spare beyond the song and its copy.
  const long long tone_pages = (static_cast<long long>(tone.size()) + kPage - 1) / kPage;
  // Room for the song and its copy, not for the copy's grown tags.
  lirova::testing::SmallDisk disk((2 * tone_pages + 2) * kPage);
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  DownloadLimits limits;
  // Without a margin to keep free, the download is not turned away beforehand and the disk really
  // runs full during tagging.
  limits.min_free_bytes = 0;
  testing::StandInDownloadWindow saving("lirova-manager-full", limits);
  saving.save_into(disk.path().string());

  // One line is 23 bytes in UTF-8, so 20000 of them make 460000 bytes, about 113 pages against the
  // two spare ones.
  const QString long_lyrics = QStringLiteral("[00:00.00]刮风这天\n").repeated(20000);
  saving.manager->start_many({song(url("/tone.flac"), QStringLiteral("晴天"), QStringLiteral("周杰伦"), long_lyrics)});
  ASSERT_TRUE(QTest::qWaitFor([&] { return all_ended(*saving.manager, 1); }, kWaitMs));
  EXPECT_TRUE(statuses(*saving.manager)[0].startsWith(QStringLiteral("已保存到")))
      << statuses(*saving.manager).join('\n').toStdString();
  // Compared inside EXPECT_TRUE, so a mismatch does not print the audio bytes of both sides.
  EXPECT_TRUE(read_file(disk / "周杰伦 - 晴天.flac") == tone);
  EXPECT_EQ(tag(disk / "周杰伦 - 晴天.flac", "TITLE"), "");
}

// The size cap and the free-space margin of the settings, in the view.
TEST_F(DownloadManagerTest, TooLargeAndTooLittleRoomAreSaidPlainly) {
  // Each case sets one limit and leaves the other at 0. The 3 MiB body is over the cap of 1 << 20
  // bytes, and a margin of 1LL << 60 bytes is more than a disk has free.
  const struct {
    const char* what;
    long long max_body_bytes, min_free_bytes;
    QString status;
  } cases[] = {
      {"over the cap", 1 << 20, 0, QStringLiteral("失败：文件超过 1 MB 的大小上限")},
      {"no room", 0, 1LL << 60, QStringLiteral("失败：磁盘剩余空间不足")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DownloadLimits limits;
    limits.max_body_bytes = c.max_body_bytes;
    limits.min_free_bytes = c.min_free_bytes;
    testing::StandInDownloadWindow limited("lirova-manager-limits", limits);
    limited.manager->start_many({song(url("/big.mp3"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return all_ended(*limited.manager, 1); }, kWaitMs));
    EXPECT_EQ(statuses(*limited.manager), QStringList{c.status});
    // At most a part file, kept for a later try.
    for (const std::string& file : files_in(limited.folder.path())) EXPECT_TRUE(file.ends_with(".part")) << file;
  }
}

// Pause keeps the part and resume finishes it; a failure retried by hand
// goes through; a cancelled item leaves the list with its part file.
TEST_F(DownloadManagerTest, TheViewPausesResumesRetriesAndCancelsTheSelectedItems) {
  manager->start_many(
      {song(url("/held.flac"), QStringLiteral("held")), song(url("/flaky.mp3"), QStringLiteral("flaky"))});
  // The size is tested first, because statuses()[1] is out of range until both rows are there.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return statuses().size() == 2 && statuses()[1].startsWith(QStringLiteral("失败")); }, kWaitMs))
      << statuses().join('\n').toStdString();
  // Pausing before the part file exists would leave nothing to show that the part is kept.
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(dir / "周杰伦 - held.flac.part"); }, kWaitMs));
  EXPECT_EQ(summary(), QStringLiteral("下载中 0 / 2，1 首失败"));

  act("downloads_pause", {0});
  EXPECT_EQ(statuses()[0], QStringLiteral("已暂停"));
  EXPECT_EQ(summary(), QStringLiteral("已暂停 0 / 2，1 首失败"));
  act("downloads_retry", {1});
  // Released before the resume, or the resumed download would be held again at its second half.
  release_rest = true;
  act("downloads_resume", {0});
  ASSERT_TRUE(QTest::qWaitFor([&] { return all_ended(2); }, kWaitMs)) << statuses().join('\n').toStdString();
  EXPECT_EQ(read_file(dir / "周杰伦 - held.flac"), "first half, second half");
  EXPECT_EQ(read_file(dir / "周杰伦 - flaky.mp3"), "mp3 bytes");
  EXPECT_EQ(summary(), QStringLiteral("下载完成 2 首"));

  // Held again, so that the third download is still running when it is cancelled. The query gives
  // the song an address of its own, while the route, matched by path alone, still serves it.
  release_rest = false;
  manager->start_many({song(url("/held.flac?again"), QStringLiteral("cut short"))});
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(dir / "周杰伦 - cut short.flac.part"); }, kWaitMs));
  // The two finished items stay in the view, so the new one is row 2.
  act("downloads_cancel", {2});
  EXPECT_EQ(statuses().size(), 2);
  // Ends the held handler at once instead of after its full wait. The row goes with the click, but
  // the part file may go later and is polled for.
  stop_streaming = true;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fs::exists(dir / "周杰伦 - cut short.flac.part"); }, kWaitMs));
}

// Quitting keeps a running download's part and its item; the next run lists
// it and, as the setting says, goes on by itself or waits to be resumed.
TEST_F(DownloadManagerTest, UnfinishedDownloadsOutliveTheRunAndGoOnAsTheSettingSays) {
  for (const bool automatically : {true, false}) {
    SCOPED_TRACE(automatically ? "automatically" : "on request");
    // Declared before the window, so that the store outlives the manager that was given it.
    KeptQueue kept;
    testing::StandInDownloadWindow first("lirova-manager-kept");
    first.manager->use_library(kept, {});
    // The first pass leaves this true, and the second needs its download held as well.
    release_rest = false;
    first.manager->start_many({song(url("/held.flac"))});
    const fs::path part = first.folder.path() / "周杰伦 - 晴天.flac.part";
    // The part must have bytes in it, not just exist. file_size throws for a missing file, so
    // exists comes first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(part) && fs::file_size(part) > 0; }, kWaitMs));
    first.manager.reset();  // the application ends
    EXPECT_TRUE(fs::exists(part));
    ASSERT_EQ(kept.items.size(), 1u);
    EXPECT_NE(kept.items.begin()->second.state, QueueState::Finished);

    // The manager is null after the reset, so save_into has to put a new one in place before
    // use_library can be called on it. The setting is changed ahead of both.
    first.queue.resume_on_start = automatically;
    first.save_into(first.folder.string());
    first.manager->use_library(kept, kept.all());
    // The server is ready to send everything from here on, so in the second pass only the paused
    // state keeps the download from finishing before resume is pressed.
    release_rest = true;
    if (!automatically) {
      EXPECT_EQ(summary(*first.window), QStringLiteral("已暂停 0 / 1"));
      EXPECT_EQ(statuses(*first.manager), QStringList{QStringLiteral("已暂停")});
      first.manager->open_view()->table()->selectRow(0);
      first.manager->open_view()->findChild<QPushButton*>(QStringLiteral("downloads_resume"))->click();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return all_ended(*first.manager, 1); }, kWaitMs))
        << statuses(*first.manager).join('\n').toStdString();
    EXPECT_TRUE(statuses(*first.manager)[0].startsWith(QStringLiteral("已保存到")))
        << statuses(*first.manager)[0].toStdString();
    EXPECT_EQ(read_file(first.folder.path() / "周杰伦 - 晴天.flac"), "first half, second half")
        << statuses(*first.manager)[0].toStdString() << " " << ::testing::PrintToString(files_in(first.folder.path()));
    EXPECT_EQ(kept.items.begin()->second.state, QueueState::Finished);
  }
}

// Where a control of the design lies in its window.
QRect window_rect(Control control) {
  // A control's box is relative to its parent, so the offsets of the parents are added up on the
  // way out. A box at (10, 5) in a parent at (100, 200) that has no parent itself ends at (110,
  // 205), its size unchanged. The walk also stops at a parent without a row in the table.
  const ControlSpec& control_row = control_spec(control);
  QRect rect(control_row.box.left, control_row.box.top, control_row.box.width, control_row.box.height);
  for (std::string_view parent = control_row.parent; !parent.empty();) {
    const ControlSpec* outer = find_control_spec(Control{control.window, parent});
    if (outer == nullptr) break;
    rect.translate(outer->box.left, outer->box.top);
    parent = outer->parent;
  }
  return rect;
}

// The summary lies in the bottom strip, clear of the result list, the
// load-more button and the player strip; it opens the view, and its close
// button puts it away.
TEST_F(DownloadManagerTest, TheSummaryLiesInTheBottomStripAndOpensTheView) {
  manager->start_many({song(url("/song/1")), song(url("/song/2"))});
  ASSERT_TRUE(QTest::qWaitFor([&] { return summary() == QStringLiteral("下载完成 2 首"); }, kWaitMs))
      << summary().toStdString();
  auto* panel = window->findChild<QWidget*>(QStringLiteral("download_panel"));
  ASSERT_NE(panel, nullptr);
  // geometry() is relative to the panel's parent and window_rect to the window, so the comparison
  // relies on the panel being a direct child of the window.
  for (const Control control : {main_window::result_list, main_window::load_more_button, main_window::player_strip})
    EXPECT_FALSE(panel->geometry().intersects(window_rect(control))) << control.name;
  EXPECT_TRUE(window->rect().contains(panel->geometry()));

  window->findChild<QPushButton*>(QStringLiteral("download_summary"))->click();
  auto* view = window->findChild<DownloadsView*>(QStringLiteral("downloads_view"));
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(view->table()->rowCount(), 2);
  // The search takes in children at every depth, and inherits() also matches subclasses. Inner
  // parts such as the table's viewport are passed over.
  for (QWidget* control : view->findChildren<QWidget*>()) {
    if (control->inherits("QPushButton") || control->inherits("QTableWidget")) {
      EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
    }
  }

  window->findChild<QToolButton*>(QStringLiteral("download_summary_close"))->click();
  EXPECT_FALSE(panel->isVisible());
}

// The proxy setting reaches the downloads.
TEST_F(DownloadManagerTest, DownloadsGoThroughTheProxySetting) {
  if (!lirova::testing::TinyproxyProcess::installed()) GTEST_SKIP() << "tinyproxy is not installed";
  lirova::testing::TinyproxyProcess proxy;
  ASSERT_TRUE(proxy.running());
  // Declared before the origin server, whose handler writes to it. The handler sets it before it
  // gives the body, so it is filled once the file has been saved.
  std::string via;
  lirova::testing::LocalHttpServer origin([&](httplib::Server& http) {
    http.Get("/song.mp3", [&](const httplib::Request& req, httplib::Response& res) {
      via = req.get_header_value("Via");
      res.set_content("mp3 bytes", "audio/mpeg");
    });
  });
  Settings settings;
  settings.proxy = "http://" + proxy.address();
  // The proxy reaches the manager only by way of these limits.
  testing::StandInDownloadWindow proxied("lirova-manager-proxy", download_limits(settings));
  proxied.manager->start_many({song(origin.url("/song.mp3"), QStringLiteral("proxied"), QStringLiteral("x"))});

  const fs::path saved = proxied.folder.path() / "x - proxied.mp3";
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(saved); }, kWaitMs)) << files_in(proxied.folder.path()).size();
  EXPECT_EQ(read_file(saved), "mp3 bytes");
  // A proxy adds a Via header that names it; a request that went straight to the origin would
  // leave the text empty.
  EXPECT_NE(via.find("tinyproxy"), std::string::npos) << via;
}

}  // namespace
}  // namespace lirova::ui::qt
