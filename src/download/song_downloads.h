// Songs saved to disk: where each goes and what it is called, the names
// taken while downloads run, the tags and the .lrc beside it. Qt-free; a
// presenter shows the progress and asks the user where to save.
//
// Every file operation (looking for a free name, making the folder, tagging,
// writing the .lrc) runs on the download's own thread, never on the caller's.
// The events run there too: a presenter hands them over to its own thread.
// Paths and names are UTF-8.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "download/download.h"
#include "download/lyrics_file.h"
#include "music/song.h"

namespace lirova {

// Where downloads go, known at start.
struct DownloadFolders {
  // Every download goes straight here, without asking (LIROVA_DOWNLOAD_DIR);
  // empty: the user is asked each time.
  std::string automatic;
  // The desktop's folders for songs, best first (its Music, its Downloads).
  std::vector<std::string> desktop;
  std::string home;
};

// The folder a download goes to, or the save prompt opens in: the automatic
// folder; else the remembered one (where the user saved last) when it is a
// folder; else the first desktop folder that exists; else home.
std::string first_download_folder(const DownloadFolders& folders, const std::string& remembered);

// Where a download is to go, once its answer has named the file type.
struct DownloadPlace {
  bool ask = false;  // the user is to choose: answer with SongDownloads::choose
  std::string folder;
  std::string file_name;  // a free name in folder, or when none is free the plain one
  std::string path;       // without ask: the file being written; empty when no free name was found
};

struct SongDownloadResult {
  DownloadResult transfer;
  bool with_lyrics = false;  // the song had lyrics; then, once saved, lyrics tells how their .lrc went
  LyricsFileResult lyrics;
};

struct SongDownloadEvents {
  std::function<void(DownloadId, const DownloadPlace&)> on_place;
  std::function<void(DownloadId, const DownloadProgress&)> on_progress;
  // Exactly once a download, as its last act.
  std::function<void(DownloadId, const SongDownloadResult&)> on_finished;
  // The user chose a folder (in choose()); for remembering it between runs.
  std::function<void(const std::string&)> on_folder_chosen;
};

class SongDownloads {
 public:
  // remembered: the folder the user saved into last time; empty when none.
  SongDownloads(DownloadLimits limits, DownloadFolders folders, std::string remembered, SongDownloadEvents events);
  ~SongDownloads();  // cancels every download and waits for it
  SongDownloads(const SongDownloads&) = delete;
  SongDownloads& operator=(const SongDownloads&) = delete;

  // Fetches the song's address; name is the file name offered, without its
  // extension (GB18030, like the song's texts). 0 when the address is
  // refused (not http or https); then no event follows.
  DownloadId start(const Song& song, const Text& name);
  // The user's answer to DownloadPlace::ask: the file to write; empty declines.
  void choose(DownloadId id, const std::string& path);
  void cancel(DownloadId id);
  void cancel_all();
  const DownloadLimits& limits() const { return limits_; }

  struct Job;

 private:
  void place(const std::shared_ptr<Job>& job, DownloadId id, const DownloadResponse& response);
  void finish(const std::shared_ptr<Job>& job, DownloadId id, const DownloadResult& result);
  // A name in folder that neither exists nor is about to (its part file, a
  // running download, with lyrics its .lrc); taken for job when reserve. Empty
  // when none is free.
  std::string free_path(const std::string& folder, const std::string& file_name, bool with_lyrics);
  void reserve(const std::shared_ptr<Job>& job, const std::string& path);

  DownloadLimits limits_;
  DownloadFolders folders_;
  SongDownloadEvents events_;
  std::mutex mutex_;  // guards what follows: the transfers' threads use it too
  std::string remembered_;
  std::set<std::string> reserved_;
  std::vector<std::pair<DownloadId, std::shared_ptr<Job>>> asking_;  // waiting for the user's choice
  std::unique_ptr<Downloader> downloader_;                           // last: its threads end before the rest goes
};

// What the notice and the notification say of a finished download (UTF-8):
// where it was saved and how its lyrics went, or why it failed, in the
// user's words; the technical text goes to the diagnostics log.
std::string download_notice(const SongDownloadResult& result, long long max_body_bytes);

// Why a download failed, in the user's words (UTF-8): 连接中断, 磁盘已满, ...
std::string download_failure_reason(const DownloadResult& result, long long max_body_bytes);

// A file system failure (an errno) in the user's words: 磁盘已满,
// 文件夹不存在, ...
std::string file_trouble_text(int system_error);

}  // namespace lirova
