// The download component, headless (offscreen), against a local server.
#include "ui/qt/download_manager.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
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
#include "ui/qt/qt_text.h"

namespace lirova::ui::qt {
namespace {

namespace fs = std::filesystem;

// Generous: a loaded machine may be slow, and a pass ends the wait at once.
constexpr int kWaitMs = 20000;

using testing::files_in;
using testing::read_file;

// A song of the list, its texts given in UTF-8.
Song song(const std::string& url, const QString& title = {}, const QString& singer = {}, const QString& lyrics = {}) {
  return Song{to_text(title), to_text(singer), url, to_text(lyrics), "netease"};
}
Text name(const QString& utf8) { return to_text(utf8); }

class DownloadManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir.empty()); }

  // The full texts of the panel's status lines, in the order of the rows.
  QStringList notices(const QWidget* of = nullptr) const {
    QStringList texts;
    for (const QLabel* label :
         (of != nullptr ? of : window.get())->findChildren<QLabel*>(QStringLiteral("download_status")))
      texts << label->text();
    return texts;
  }
  bool notice_starts_with(int row, const QString& prefix, const QWidget* of = nullptr) const {
    const QStringList texts = notices(of);
    return row < texts.size() && texts[row].startsWith(prefix);
  }

  std::string url(const char* path) const { return server.url(path); }

  std::atomic<bool> stop_streaming{false};
  std::atomic<bool> release_rest{false};  // the second half of /held.flac
  const std::string tone = lirova::testing::sample_audio_bytes(lirova::testing::AudioFormat::Flac);
  lirova::testing::LocalHttpServer server{[this](httplib::Server& http) {
    http.Get("/tone.flac",
             [this](const httplib::Request&, httplib::Response& res) { res.set_content(tone, "audio/flac"); });
    http.Get("/song",
             [](const httplib::Request&, httplib::Response& res) { res.set_content("flac bytes", "audio/flac"); });
    http.Get("/gone.mp3", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    http.Get("/big.mp3", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(3 * 1024 * 1024, 'x'), "audio/mpeg");
    });
    http.Get("/held.flac", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("audio/flac", [this](size_t offset, httplib::DataSink& sink) {
        if (offset == 0) return sink.write("first half, ", 12);
        for (int waited = 0; !release_rest && !stop_streaming && waited < kWaitMs; waited += 10)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        sink.write("second half", 11);
        sink.done();
        return true;
      });
    });
    http.Get("/endless.mp3", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("audio/mpeg", [this](size_t, httplib::DataSink& sink) {
        if (stop_streaming) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return sink.write("0123456789", 10);
      });
    });
  }};
  // Last, so that its downloads end before the server goes.
  testing::StandInDownloadWindow stand_in{"lirova-manager"};
  const fs::path dir = stand_in.folder.path();
  std::unique_ptr<QWidget>& window = stand_in.window;
  std::unique_ptr<DownloadManager>& manager = stand_in.manager;
};

TEST_F(DownloadManagerTest, SavesUnderTheSingerTitleNameWithoutOverwriting) {
  ASSERT_TRUE(server.running());
  std::ofstream(dir / "周杰伦 - 晴天.flac") << "an older file";

  manager->start(song(url("/song")), name(QStringLiteral("周杰伦 - 晴天")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return notice_starts_with(0, QStringLiteral("已保存到")); }, kWaitMs))
      << notices().join('\n').toStdString();
  manager->start(song(url("/song")), name(QStringLiteral("周杰伦 - 晴天")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return notice_starts_with(1, QStringLiteral("已保存到")); }, kWaitMs))
      << notices().join('\n').toStdString();

  EXPECT_EQ(files_in(dir),
            (std::vector<std::string>{"周杰伦 - 晴天 (2).flac", "周杰伦 - 晴天 (3).flac", "周杰伦 - 晴天.flac"}));
  EXPECT_EQ(read_file(dir / "周杰伦 - 晴天.flac"), "an older file");
  EXPECT_EQ(read_file(dir / "周杰伦 - 晴天 (2).flac"), "flac bytes");
  EXPECT_TRUE(notices()[0].endsWith(QString::fromStdString((dir / "周杰伦 - 晴天 (2).flac").string())));
}

TEST_F(DownloadManagerTest, FailuresAndRefusalsAreNoticedAndLeaveNoFile) {
  manager->start(song(url("/gone.mp3")), name(QStringLiteral("a - b")));
  manager->start(song("file:///etc/passwd"), name(QStringLiteral("c - d")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return notice_starts_with(0, QStringLiteral("下载失败")); }, kWaitMs))
      << notices().join('\n').toStdString();
  EXPECT_EQ(notices()[0], QStringLiteral("下载失败：服务器出错（HTTP 404），文件未保存"));
  EXPECT_EQ(notices()[1], QStringLiteral("无法下载：不支持的地址"));
  // The engine drops its partial file before it reports the failure.
  EXPECT_TRUE(files_in(dir).empty());
}

TEST_F(DownloadManagerTest, AsksWhereToSaveWithTheNameFilledIn) {
  stand_in.ask_where_to_save();
  manager->start(song(url("/song")), name(QStringLiteral("周杰伦 - 晴天")));
  QFileDialog* prompt = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return (prompt = window->findChild<QFileDialog*>(QStringLiteral("download_prompt"))); }, kWaitMs));
  ASSERT_TRUE(QTest::qWaitFor([&] { return prompt->isVisible(); }, kWaitMs));

  ASSERT_EQ(prompt->selectedFiles().size(), 1);
  const QFileInfo offered(prompt->selectedFiles().first());
  EXPECT_TRUE(offered.fileName().startsWith(QStringLiteral("周杰伦 - 晴天"))) << offered.fileName().toStdString();
  EXPECT_TRUE(offered.fileName().endsWith(QStringLiteral(".flac")));
  const QStringList usual = {QStandardPaths::writableLocation(QStandardPaths::MusicLocation),
                             QStandardPaths::writableLocation(QStandardPaths::DownloadLocation), QDir::homePath()};
  EXPECT_TRUE(usual.contains(offered.absolutePath())) << offered.absolutePath().toStdString();

  // The user types another place into the name box and confirms.
  auto* name_box = prompt->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(name_box, nullptr);
  name_box->setText(QString::fromStdString((dir / "chosen.flac").string()));
  static_cast<QDialog*>(prompt)->accept();  // QFileDialog::accept, reached through its public base
  ASSERT_TRUE(QTest::qWaitFor([&] { return notice_starts_with(0, QStringLiteral("已保存到")); }, kWaitMs))
      << notices().join('\n').toStdString();
  EXPECT_EQ(read_file(dir / "chosen.flac"), "flac bytes") << notices().join(QLatin1Char(10)).toStdString();
}

// A part file a killed run left under the chosen name is replaced.
TEST_F(DownloadManagerTest, AStalePartFileDoesNotStopADownloadThroughThePrompt) {
  stand_in.ask_where_to_save();
  std::ofstream(dir / "chosen.flac.part") << "left by a killed run";
  manager->start(song(url("/song")), name(QStringLiteral("周杰伦 - 晴天")));
  QFileDialog* prompt = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return (prompt = window->findChild<QFileDialog*>(QStringLiteral("download_prompt"))); }, kWaitMs));
  ASSERT_TRUE(QTest::qWaitFor([&] { return prompt->isVisible(); }, kWaitMs));
  auto* name_box = prompt->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(name_box, nullptr);
  name_box->setText(QString::fromStdString((dir / "chosen.flac").string()));
  static_cast<QDialog*>(prompt)->accept();
  ASSERT_TRUE(QTest::qWaitFor([&] { return notice_starts_with(0, QStringLiteral("已保存到")); }, kWaitMs))
      << notices().join('\n').toStdString();
  EXPECT_EQ(read_file(dir / "chosen.flac"), "flac bytes");
  EXPECT_EQ(files_in(dir), std::vector<std::string>{"chosen.flac"});
}

// Another process puts a folder where the song is to go while it downloads:
// the complete body stays as the part file, and the notice says where.
TEST_F(DownloadManagerTest, AFolderInTheWayKeepsTheDownloadedSong) {
  manager->start(song(url("/held.flac")), name(QStringLiteral("a - b")));
  // Its name is chosen once the answer arrives; the row then shows it.
  const auto named = [&] {
    const auto* title = window->findChild<QLabel*>(QStringLiteral("download_title"));
    return title != nullptr && title->text() == QStringLiteral("a - b.flac");
  };
  ASSERT_TRUE(QTest::qWaitFor(named, kWaitMs)) << notices().join('\n').toStdString();
  fs::create_directories(dir / "a - b.flac" / "inside");
  release_rest = true;
  ASSERT_TRUE(QTest::qWaitFor([&] { return notice_starts_with(0, QStringLiteral("下载失败")); }, kWaitMs))
      << notices().join('\n').toStdString();
  const QString saved = QString::fromStdString((dir / "a - b.flac").string());
  EXPECT_EQ(notices()[0], QStringLiteral("下载失败：无法保存为 %1（%2），已下载的内容留在 %1.part")
                              .arg(saved, QStringLiteral("已有同名的文件夹")));
  EXPECT_EQ(read_file(dir / "a - b.flac.part"), "first half, second half");
}

// The size cap and the free-space margin of the settings, in the notice.
TEST_F(DownloadManagerTest, TooLargeAndTooLittleRoomAreSaidPlainly) {
  const struct {
    const char* what;
    long long max_body_bytes, min_free_bytes;
    QString notice;
  } cases[] = {
      {"over the cap", 1 << 20, 0, QStringLiteral("下载失败：文件超过 1 MB 的大小上限，文件未保存")},
      {"no room", 0, 1LL << 60, QStringLiteral("下载失败：磁盘剩余空间不足，文件未保存")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DownloadLimits limits;
    limits.max_body_bytes = c.max_body_bytes;
    limits.min_free_bytes = c.min_free_bytes;
    testing::StandInDownloadWindow limited("lirova-manager-limits", limits);
    limited.manager->start(song(url("/big.mp3")), name(QStringLiteral("a - b")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return notice_starts_with(0, QStringLiteral("下载失败"), limited.window.get()); },
                                kWaitMs))
        << notices(limited.window.get()).join('\n').toStdString();
    EXPECT_EQ(notices(limited.window.get())[0], c.notice);
    EXPECT_TRUE(files_in(limited.folder.path()).empty());
  }
}

TEST_F(DownloadManagerTest, DecliningThePromptCancels) {
  stand_in.ask_where_to_save();
  manager->start(song(url("/song")), name(QStringLiteral("x - y")));
  QFileDialog* prompt = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return (prompt = window->findChild<QFileDialog*>(QStringLiteral("download_prompt"))); }, kWaitMs));
  prompt->reject();
  EXPECT_TRUE(QTest::qWaitFor([&] { return notice_starts_with(0, QStringLiteral("已取消")); }, kWaitMs))
      << notices().join('\n').toStdString();
}

TEST_F(DownloadManagerTest, ClosingTheWindowEndsRunningDownloadsAndRemovesTheirPartFiles) {
  manager->start(song(url("/endless.mp3")), name(QStringLiteral("endless")));
  manager->start(song(url("/endless.mp3")), name(QStringLiteral("endless")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return notices().filter(QStringLiteral("/s")).size() == 2; }, kWaitMs))
      << notices().join('\n').toStdString();
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"endless (2).mp3.part", "endless.mp3.part"}));

  manager.reset();  // the application ends, and its downloads with it
  stop_streaming = true;
  EXPECT_TRUE(files_in(dir).empty());
}

std::string tag(const fs::path& path, const char* key) {
  TagLib::FileRef ref(path.c_str());
  if (ref.isNull()) return "<not readable>";
  const TagLib::StringList values = ref.file()->properties()[key];
  return values.isEmpty() ? std::string() : values.front().to8Bit(true);
}

// Where a control of the design lies in its window.
QRect window_rect(Control control) {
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

const QString kLyrics = QStringLiteral("[00:00.00]刮风这天\n[00:04.10]我试过握着你手\n");

TEST_F(DownloadManagerTest, TheSavedSongCarriesItsTagsAndItsLyricsLieBesideIt) {
  ASSERT_FALSE(tone.empty());
  manager->start(song(url("/tone.flac"), QStringLiteral("晴天"), QStringLiteral("周杰伦"), kLyrics),
                 name(QStringLiteral("周杰伦 - 晴天")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return notice_starts_with(0, QStringLiteral("已保存到")); }, kWaitMs))
      << notices().join('\n').toStdString();

  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"周杰伦 - 晴天.flac", "周杰伦 - 晴天.lrc"}));
  EXPECT_EQ(tag(dir / "周杰伦 - 晴天.flac", "TITLE"), "晴天");
  EXPECT_EQ(tag(dir / "周杰伦 - 晴天.flac", "ARTIST"), "周杰伦");
  EXPECT_EQ(tag(dir / "周杰伦 - 晴天.flac", "LYRICS"), kLyrics.toStdString());
  EXPECT_EQ(read_file(dir / "周杰伦 - 晴天.lrc"), kLyrics.toStdString());
  EXPECT_TRUE(notices()[0].endsWith(QStringLiteral("歌词存为 周杰伦 - 晴天.lrc"))) << notices()[0].toStdString();
  auto* open_folder = window->findChild<QPushButton*>(QStringLiteral("download_open_folder"));
  ASSERT_NE(open_folder, nullptr);
  EXPECT_TRUE(open_folder->isVisible());
  EXPECT_EQ(open_folder->text(), QStringLiteral("打开文件夹"));
}

// The song's name is chosen so that its .lrc is free too; a file already
// there is never replaced, and a song without lyrics makes no .lrc.
TEST_F(DownloadManagerTest, SongAndLyricsShareAFreeNameAndNothingIsReplaced) {
  std::ofstream(dir / "周杰伦 - 晴天.lrc") << "older lyrics";
  manager->start(song(url("/tone.flac"), QStringLiteral("晴天"), QStringLiteral("周杰伦"), kLyrics),
                 name(QStringLiteral("周杰伦 - 晴天")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return notice_starts_with(0, QStringLiteral("已保存到")); }, kWaitMs))
      << notices().join('\n').toStdString();
  manager->start(song(url("/tone.flac"), QStringLiteral("晴天"), QStringLiteral("周杰伦")),
                 name(QStringLiteral("周杰伦 - 晴天")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return notice_starts_with(1, QStringLiteral("已保存到")); }, kWaitMs))
      << notices().join('\n').toStdString();

  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"周杰伦 - 晴天 (2).flac", "周杰伦 - 晴天 (2).lrc",
                                                     "周杰伦 - 晴天.flac", "周杰伦 - 晴天.lrc"}));
  EXPECT_EQ(read_file(dir / "周杰伦 - 晴天.lrc"), "older lyrics");
  EXPECT_EQ(read_file(dir / "周杰伦 - 晴天 (2).lrc"), kLyrics.toStdString());
  EXPECT_EQ(tag(dir / "周杰伦 - 晴天.flac", "LYRICS"), "");
  EXPECT_EQ(tag(dir / "周杰伦 - 晴天.flac", "TITLE"), "晴天");
}

// A disk that fills while the song is tagged: the song is saved untagged and
// byte for byte as it came, never with part of its audio lost.
TEST_F(DownloadManagerTest, AFullDiskWhileTaggingLeavesTheSongWhole) {
  ASSERT_FALSE(tone.empty());
  constexpr long long kPage = 4096;
  const long long tone_pages = (static_cast<long long>(tone.size()) + kPage - 1) / kPage;
  // Room for the song and its copy, not for the copy's grown tags.
  lirova::testing::SmallDisk disk((2 * tone_pages + 2) * kPage);
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  DownloadLimits limits;
  limits.min_free_bytes = 0;
  testing::StandInDownloadWindow saving("lirova-manager-full", limits);
  saving.save_into(disk.path().string());

  const QString long_lyrics = QStringLiteral("[00:00.00]刮风这天\n").repeated(20000);
  saving.manager->start(song(url("/tone.flac"), QStringLiteral("晴天"), QStringLiteral("周杰伦"), long_lyrics),
                        name(QStringLiteral("周杰伦 - 晴天")));
  const auto ended = [&] {
    return notice_starts_with(0, QStringLiteral("已保存到"), saving.window.get()) ||
           notice_starts_with(0, QStringLiteral("下载失败"), saving.window.get());
  };
  ASSERT_TRUE(QTest::qWaitFor(ended, kWaitMs)) << notices(saving.window.get()).join('\n').toStdString();
  EXPECT_TRUE(notice_starts_with(0, QStringLiteral("已保存到"), saving.window.get()))
      << notices(saving.window.get()).join('\n').toStdString();
  EXPECT_TRUE(read_file(disk / "周杰伦 - 晴天.flac") == tone);
  EXPECT_EQ(tag(disk / "周杰伦 - 晴天.flac", "TITLE"), "");
}

// The notice lies in the bottom strip: the result list, the load-more button
// and the player strip of the main window stay uncovered.
TEST_F(DownloadManagerTest, TheNoticeCoversNeitherTheListNorTheLoadMoreButton) {
  manager->start(song(url("/song")), name(QStringLiteral("a - b")));
  manager->start(song(url("/song")), name(QStringLiteral("c - d")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return notice_starts_with(1, QStringLiteral("已保存到")); }, kWaitMs))
      << notices().join('\n').toStdString();
  auto* panel = window->findChild<QWidget*>(QStringLiteral("download_panel"));
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panel->isVisible());
  for (const Control control : {main_window::result_list, main_window::load_more_button, main_window::player_strip})
    EXPECT_FALSE(panel->geometry().intersects(window_rect(control))) << control.name;
  EXPECT_TRUE(window->rect().contains(panel->geometry()));
  auto* position = panel->findChild<QLabel*>(QStringLiteral("download_position"));
  ASSERT_NE(position, nullptr);
  EXPECT_EQ(position->text(), QStringLiteral("2/2"));
}

// The proxy setting reaches the downloads.
TEST_F(DownloadManagerTest, DownloadsGoThroughTheProxySetting) {
  if (!lirova::testing::TinyproxyProcess::installed()) GTEST_SKIP() << "tinyproxy is not installed";
  lirova::testing::TinyproxyProcess proxy;
  ASSERT_TRUE(proxy.running());
  std::string via;
  lirova::testing::LocalHttpServer origin([&](httplib::Server& http) {
    http.Get("/song.mp3", [&](const httplib::Request& req, httplib::Response& res) {
      via = req.get_header_value("Via");
      res.set_content("mp3 bytes", "audio/mpeg");
    });
  });
  Settings settings;
  settings.proxy = "http://" + proxy.address();
  testing::StandInDownloadWindow proxied("lirova-manager-proxy", download_limits(settings));
  proxied.manager->start(song(origin.url("/song.mp3")), "proxied");

  const fs::path saved = proxied.folder.path() / "proxied.mp3";
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(saved); }, kWaitMs));
  EXPECT_EQ(read_file(saved), "mp3 bytes");
  EXPECT_NE(via.find("tinyproxy"), std::string::npos) << via;
}

}  // namespace
}  // namespace lirova::ui::qt
