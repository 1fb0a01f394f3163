// The download unit without a display: where songs go, the user's choice,
// the .lrc, the thread the work runs on, and the words for how it went.
#include "download/song_downloads.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/local_http_servers.h"
#include "support/test_files.h"
#include "text/text.h"

namespace lirova {
namespace {

namespace fs = std::filesystem;
using testing::files_in;
using testing::read_file;

TEST(FirstDownloadFolder, AutomaticThenRememberedThenTheDesktopsThenHome) {
  testing::TempDir music("lirova-music");
  testing::TempDir remembered("lirova-remembered");
  // A path that is never created, inside a folder that exists.
  const std::string gone = (music / "gone").string();
  DownloadFolders folders{"", {gone, music.string()}, "/home/someone"};
  EXPECT_EQ(first_download_folder(folders, remembered.string()), remembered.string());
  EXPECT_EQ(first_download_folder(folders, gone), music.string()) << "a remembered folder that is gone";
  EXPECT_EQ(first_download_folder(folders, ""), music.string()) << "the first desktop folder that exists";
  folders.desktop = {gone};
  // Home is the last resort and is returned without a look at whether it exists.
  EXPECT_EQ(first_download_folder(folders, ""), "/home/someone");
  folders.automatic = "/srv/songs";
  EXPECT_EQ(first_download_folder(folders, remembered.string()), "/srv/songs") << "whether it exists yet or not";
}

// Records the unit's events, which come on the downloads' threads.
class Recorder {
 public:
  // The callbacks hold this, so the recorder must stay in place and outlive the SongDownloads they
  // are given to. In the tests below the recorder belongs to the fixture and the downloads are
  // local to the test body, so the downloads go first.
  SongDownloadEvents events() {
    SongDownloadEvents events;
    events.on_place = [this](DownloadId id, const DownloadPlace& where) {
      const std::lock_guard lock(mutex_);
      places_.emplace_back(id, where);
      // Once an event arrives on the caller's thread the flag stays false, whatever comes later.
      off_thread_ = off_thread_ && std::this_thread::get_id() != caller_;
      changed_.notify_all();
    };
    events.on_finished = [this](DownloadId, const SongDownloadResult& result) {
      const std::lock_guard lock(mutex_);
      // The .lrc is written before the download reports its end.
      lyrics_there_.push_back(fs::exists(lyrics_path_for(result.transfer.path)));
      results_.push_back(result);
      off_thread_ = off_thread_ && std::this_thread::get_id() != caller_;
      changed_.notify_all();
    };
    events.on_folder_chosen = [this](const std::string& folder) { chosen_folders_.push_back(folder); };
    return events;
  }

  // Waits for event number n, counted from 0 over all downloads of the test. After 20 seconds it
  // gives nullopt, so a lost event fails an ASSERT instead of hanging the run. The entry is
  // returned as a copy, since a later event may move the vector's storage.
  std::optional<std::pair<DownloadId, DownloadPlace>> place(std::size_t n) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::seconds(20), [&] { return places_.size() > n; })) return std::nullopt;
    return places_[n];
  }
  std::optional<SongDownloadResult> result(std::size_t n) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::seconds(20), [&] { return results_.size() > n; })) return std::nullopt;
    return results_[n];
  }
  bool off_thread() {
    const std::lock_guard lock(mutex_);
    return off_thread_;
  }
  bool lyrics_there(std::size_t n) {
    const std::lock_guard lock(mutex_);
    // Call result(n) first: before that event has come, at() throws.
    return lyrics_there_.at(n);
  }
  const std::vector<std::string>& chosen_folders() const { return chosen_folders_; }

 private:
  // Taken when the recorder is built, so it must be built on the thread that starts the downloads.
  // The fixture is, as gtest runs its constructor and the test body on one thread.
  const std::thread::id caller_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<DownloadId, DownloadPlace>> places_;
  std::vector<SongDownloadResult> results_;
  std::vector<bool> lyrics_there_;
  std::vector<std::string> chosen_folders_;  // on the caller's thread
  // Also true when no event has come at all, so it says something only after place() or result()
  // has returned one.
  bool off_thread_ = true;
};

class SongDownloadsTest : public ::testing::Test {
 protected:
  // Song carries its texts in GBK, while the literals here are UTF-8.
  Song song(const char* path, const char* lyrics_utf8 = "") const {
    return Song{utf8_to_gbk("晴天"), utf8_to_gbk("周杰伦"), server.url(path), utf8_to_gbk(lyrics_utf8), "netease"};
  }

  testing::LocalHttpServer server{[](httplib::Server& http) {
    // Three bytes that are not audio, so a download must end as Done even where there is nothing
    // to tag.
    http.Get("/song.mp3",
             [](const httplib::Request&, httplib::Response& res) { res.set_content("mp3", "audio/mpeg"); });
  }};
  testing::TempDir folder{"lirova-song-downloads"};
  Recorder recorder;
};

TEST_F(SongDownloadsTest, IntoTheAutomaticFolderWithItsLyricsWrittenOffTheCallersThread) {
  // Neither level exists yet; the download has to create both.
  const std::string automatic = (folder / "made" / "for songs").string();
  SongDownloads downloads({}, DownloadFolders{automatic, {}, "/nowhere"}, "", recorder.events());
  const DownloadId id = downloads.start(song("/song.mp3", "[00:01.00]刮风这天"), utf8_to_gbk("周杰伦 - 晴天"));
  ASSERT_NE(id, 0u);

  const auto placed = recorder.place(0);
  ASSERT_TRUE(placed);
  EXPECT_EQ(placed->first, id);
  // With an automatic folder nobody is asked, and the transfer runs to its end without a call to
  // choose().
  EXPECT_FALSE(placed->second.ask);
  EXPECT_EQ(placed->second.path, automatic + "/周杰伦 - 晴天.mp3");
  const auto result = recorder.result(0);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->transfer.outcome, DownloadOutcome::Done);
  EXPECT_EQ(result->lyrics.outcome, LyricsFileOutcome::Saved);
  EXPECT_TRUE(recorder.lyrics_there(0));
  EXPECT_TRUE(recorder.off_thread());
  // The exact list also shows that no part file stays behind.
  EXPECT_EQ(files_in(automatic), (std::vector<std::string>{"周杰伦 - 晴天.lrc", "周杰伦 - 晴天.mp3"}));
  // The lyrics went in as GBK and must be UTF-8 in the file.
  EXPECT_EQ(read_file(fs::path(automatic) / "周杰伦 - 晴天.lrc"), "[00:01.00]刮风这天");
  EXPECT_EQ(download_notice(*result, 0), "已保存到 " + automatic + "/周杰伦 - 晴天.mp3，歌词存为 周杰伦 - 晴天.lrc");
}

// Asked: the prompt is offered a free name in the remembered folder; the
// folder chosen is remembered for the next download and reported.
TEST_F(SongDownloadsTest, TheUsersChoiceIsWrittenAndItsFolderRemembered) {
  testing::TempDir earlier("lirova-song-downloads-earlier");
  // Takes the plain name, so the prompt has to offer the one with (2).
  std::ofstream(earlier / "周杰伦 - 晴天.mp3") << "older";
  // An empty automatic folder is what makes the unit ask.
  SongDownloads downloads({}, DownloadFolders{"", {}, "/nowhere"}, earlier.string(), recorder.events());
  const DownloadId first = downloads.start(song("/song.mp3"), utf8_to_gbk("周杰伦 - 晴天"));
  const auto asked = recorder.place(0);
  ASSERT_TRUE(asked);
  EXPECT_TRUE(asked->second.ask);
  EXPECT_EQ(asked->second.folder, earlier.string());
  EXPECT_EQ(asked->second.file_name, "周杰伦 - 晴天 (2).mp3");

  const std::string chosen = (folder / "mine.mp3").string();
  downloads.choose(first, chosen);
  const auto saved = recorder.result(0);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->transfer.outcome, DownloadOutcome::Done);
  EXPECT_EQ(read_file(chosen), "mp3");
  // The list has no lock of its own: choose() runs on this thread and reports the folder from
  // there.
  EXPECT_EQ(recorder.chosen_folders(), std::vector<std::string>{folder.string()});

  // The same SongDownloads object is used again. It was built with the earlier folder, so being
  // offered the new one shows that the choice replaced it.
  const DownloadId second = downloads.start(song("/song.mp3"), utf8_to_gbk("周杰伦 - 晴天"));
  const auto asked_again = recorder.place(1);
  ASSERT_TRUE(asked_again);
  EXPECT_EQ(asked_again->second.folder, folder.string());
  // An empty path declines. The download still reports its end, as Cancelled, so result(1) has
  // something to wait for.
  downloads.choose(second, "");  // declined
  const auto declined = recorder.result(1);
  ASSERT_TRUE(declined);
  EXPECT_EQ(declined->transfer.outcome, DownloadOutcome::Cancelled);
  EXPECT_EQ(download_notice(*declined, 0), "已取消下载");
}

TEST(DownloadNotice, FailuresInTheUsersWords) {
  const auto failed = [](DownloadError error, auto&& adjust) {
    SongDownloadResult result;
    result.transfer.outcome = DownloadOutcome::Failed;
    result.transfer.error = error;
    // None of the expected texts contains this, so a notice that showed the raw detail would fail.
    result.transfer.detail = "technical words";
    adjust(result.transfer);
    // The second argument is the size limit in bytes, 2048 MB here. The LL is needed: 2048 shifted
    // by 20 is 2 to the 31st, one more than a 32-bit int can hold.
    return download_notice(result, 2048LL << 20);
  };
  const auto none = [](DownloadResult&) {};
  EXPECT_EQ(failed(DownloadError::Network, [](DownloadResult& r) { r.network = NetworkTrouble::Timeout; }),
            "下载失败：歌曲服务器没有回应，文件未保存");
  EXPECT_EQ(failed(DownloadError::Network, [](DownloadResult& r) { r.network = NetworkTrouble::Dropped; }),
            "下载失败：连接中断，文件未保存");
  EXPECT_EQ(failed(DownloadError::Network, none), "下载失败：网络错误，文件未保存");
  EXPECT_EQ(failed(DownloadError::File, [](DownloadResult& r) { r.system_error = EACCES; }),
            "下载失败：没有写入权限，文件未保存");
  EXPECT_EQ(failed(DownloadError::LowDiskSpace, none), "下载失败：磁盘剩余空间不足，文件未保存");
  EXPECT_EQ(failed(DownloadError::TooLarge, none), "下载失败：文件超过 2048 MB 的大小上限，文件未保存");
  // When only the rename fails the content has been downloaded, so the notice names the kept part
  // file instead of saying that nothing was saved.
  EXPECT_EQ(failed(DownloadError::Rename,
                   [](DownloadResult& r) {
                     r.system_error = EROFS;
                     r.path = "/m/a.mp3";
                     r.kept_path = "/m/a.mp3.part";
                   }),
            "下载失败：无法保存为 /m/a.mp3（磁盘只读），已下载的内容留在 /m/a.mp3.part");

  SongDownloadResult lyrics_failed;
  lyrics_failed.transfer.outcome = DownloadOutcome::Done;
  lyrics_failed.transfer.path = "/m/a.mp3";
  lyrics_failed.with_lyrics = true;
  // The song still counts as saved. The reason in brackets comes from ENOSPC, not from the English
  // detail.
  lyrics_failed.lyrics = LyricsFileResult{LyricsFileOutcome::Failed, "/m/a.lrc", "open: No space left", ENOSPC};
  EXPECT_EQ(download_notice(lyrics_failed, 0), "已保存到 /m/a.mp3，歌词未能保存（磁盘已满）");
}

}  // namespace
}  // namespace lirova
