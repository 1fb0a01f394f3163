/*
 * Runs song downloads from address to saved file and words the outcome for the user. start() hands
 * the transfer a set of callbacks that share one Job: place() picks a folder and a free name once
 * the answer is known, the tags go in while the file is still a part file, and finish() writes the
 * lyrics and releases the name. When the user must choose, the job waits in asking_ until choose()
 * supplies the path. mutex_ guards the names in use, the waiting jobs and the remembered folder,
 * and is released before an event is raised.
 */
#include "download/song_downloads.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "diagnostics/diagnostics.h"
#include "download/download_name.h"
#include "download/song_tags.h"
#include "text/text.h"

namespace lirova {
namespace {

bool is_folder(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// lstat does not follow links, so a link whose target is gone still counts as a name in use.
bool exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

std::string join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string file_name_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A file directly under the root gives "/", not an empty string; a bare name without a slash gives
// an empty one.
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string network_trouble_text(NetworkTrouble trouble) {
  switch (trouble) {
    case NetworkTrouble::Connect: return "无法连接到歌曲服务器";
    case NetworkTrouble::Timeout: return "歌曲服务器没有回应";
    case NetworkTrouble::Dropped: return "连接中断";
    case NetworkTrouble::Refused:
    case NetworkTrouble::Other: break;
  }
  return "网络错误";
}

std::string failure_reason(const DownloadResult& result, long long max_body_bytes) {
  switch (result.error) {
    case DownloadError::HttpStatus: return "服务器出错（HTTP " + std::to_string(result.status) + "）";
    case DownloadError::File: return file_trouble_text(result.system_error);
    case DownloadError::MissingModule: return result.detail;
    // The shift turns bytes into units of 2^20: 209715200 is shown as 200.
    case DownloadError::TooLarge: return "文件超过 " + std::to_string(max_body_bytes >> 20) + " MB 的大小上限";
    // A system error means a write hit the full disk; without one the space left was found too
    // small.
    case DownloadError::LowDiskSpace: return result.system_error != 0 ? "磁盘已满" : "磁盘剩余空间不足";
    case DownloadError::Network: return network_trouble_text(result.network);
    case DownloadError::Changed: return "服务器上的文件已更改";
    case DownloadError::Rename:
    case DownloadError::None: break;
  }
  return "网络错误";
}

// Returns a clause with its own leading comma, made to follow the saved path in download_notice.
std::string lyrics_note(const LyricsFileResult& lyrics) {
  const std::string name = file_name_of(lyrics.path);
  switch (lyrics.outcome) {
    case LyricsFileOutcome::Saved: return "，歌词存为 " + name;
    case LyricsFileOutcome::Exists: return "，已有 " + name + "，歌词未另存";
    case LyricsFileOutcome::Failed: break;
  }
  return "，歌词未能保存（" + file_trouble_text(lyrics.system_error) + "）";
}

}  // namespace

// Held by shared_ptr in the transfer's callbacks and, during a prompt, in asking_. It owns a copy
// of the song, so the caller's may go once start() returns.
struct SongDownloads::Job {
  Song song;
  std::string name;           // UTF-8, without extension
  std::string reserved_path;  // guarded by SongDownloads::mutex_
};

// The automatic folder and home come back unchecked, since place() creates the folder if needed.
// The remembered and desktop ones count only if they exist now, so a removed folder is passed
// over.
std::string first_download_folder(const DownloadFolders& folders, const std::string& remembered) {
  if (!folders.automatic.empty()) return folders.automatic;
  if (is_folder(remembered)) return remembered;
  for (const std::string& folder : folders.desktop)
    if (is_folder(folder)) return folder;
  return folders.home;
}

SongDownloads::SongDownloads(DownloadLimits limits, DownloadFolders folders, std::string remembered,
                             SongDownloadEvents events)
    : limits_(std::move(limits)),
      folders_(std::move(folders)),
      events_(std::move(events)),
      remembered_(std::move(remembered)),
      downloader_(std::make_unique<Downloader>(limits_)) {}

SongDownloads::~SongDownloads() { cancel_all(); }

DownloadId SongDownloads::start(const Song& song, const Text& name) {
  // The callbacks receive the id as an argument because it is not known until the downloader's
  // start() returns, at the end of this method.
  auto job = std::make_shared<Job>();
  job->song = song;
  job->name = gbk_to_utf8(name);
  DownloadCallbacks callbacks;
  callbacks.on_response = [this, job](DownloadId id, const DownloadResponse& response) { place(job, id, response); };
  callbacks.on_progress = [this](DownloadId id, const DownloadProgress& progress) {
    if (events_.on_progress) events_.on_progress(id, progress);
  };
  // A song with none of the three has nothing to write, so on_complete stays unset and no tagged
  // copy is made.
  if (!song.title.empty() || !song.singer.empty() || !song.lyrics.empty()) {
    // Tagged while still the part file, so the file appears complete. A
    // failure leaves it whole and untagged.
    callbacks.on_complete = [job, keep_free = limits_.min_free_bytes](DownloadId, int part_fd,
                                                                      const std::string& part_path) {
      const SongTagsResult tagged = write_song_tags(part_fd, part_path, job->song, keep_free);
      if (!tagged.written)
        std::fprintf(stderr, "download: no tags written to %s: %s\n", part_path.c_str(), tagged.reason.c_str());
    };
  }
  callbacks.on_finished = [this, job](DownloadId id, const DownloadResult& result) { finish(job, id, result); };
  return downloader_->start(gbk_to_utf8(song.url), std::move(callbacks));
}

// On the transfer's thread.
void SongDownloads::place(const std::shared_ptr<Job>& job, DownloadId id, const DownloadResponse& response) {
  const std::string from = response.final_url.empty() ? gbk_to_utf8(job->song.url) : response.final_url;
  const std::string file_name = safe_file_name(job->name, download_extension(response.content_type, from));
  std::string remembered;
  {
    // Only the copy is made under the lock; looking at and creating folders can be slow and would
    // hold up choose() on the caller's thread.
    const std::lock_guard lock(mutex_);
    remembered = remembered_;
  }
  DownloadPlace where;
  where.ask = folders_.automatic.empty();
  where.folder = first_download_folder(folders_, remembered);
  std::error_code ignored;  // a folder that cannot be made fails the download, in words
  std::filesystem::create_directories(where.folder, ignored);
  const bool with_lyrics = !job->song.lyrics.empty();
  if (where.ask) {
    {
      const std::lock_guard lock(mutex_);
      const std::string free = free_path(where.folder, file_name, with_lyrics);
      where.file_name = free.empty() ? file_name : file_name_of(free);
      // Entered before on_place is raised, so that an answer given at once, even from inside the
      // event, finds the job. The name offered is not reserved; choose() reserves the path the
      // user settles on.
      asking_.emplace_back(id, job);
    }
    if (events_.on_place) events_.on_place(id, where);
    return;
  }
  {
    // The search and the reservation share one lock. Otherwise two downloads of the same song
    // could both find a name free before either file exists.
    const std::lock_guard lock(mutex_);
    where.path = free_path(where.folder, file_name, with_lyrics);
    if (!where.path.empty()) {
      job->reserved_path = where.path;
      reserved_.insert(where.path);
    }
  }
  where.file_name = where.path.empty() ? file_name : file_name_of(where.path);
  if (events_.on_place) events_.on_place(id, where);
  downloader_->set_destination(id, where.path);  // an empty path (no free name) cancels
}

// mutex_ held.
std::string SongDownloads::free_path(const std::string& folder, const std::string& file_name, bool with_lyrics) {
  // A path is in use if it exists, if its part file does, or if a running download has reserved
  // it. For "a.mp3" that includes a leftover "a.mp3.part".
  const auto taken = [&](const std::string& path) {
    return exists(path) || exists(path + ".part") || reserved_.count(path) != 0;
  };
  const std::string name = unique_file_name(file_name, [&](const std::string& candidate) {
    const std::string path = join(folder, candidate);
    // With lyrics, a candidate is passed over when its lyrics file's name is in use too, so song
    // and lyrics keep matching names.
    return taken(path) || (with_lyrics && taken(lyrics_path_for(path)));
  });
  return name.empty() ? std::string() : join(folder, name);
}

void SongDownloads::choose(DownloadId id, const std::string& path) {
  std::shared_ptr<Job> job;
  {
    const std::lock_guard lock(mutex_);
    const auto it = std::find_if(asking_.begin(), asking_.end(), [id](const auto& entry) { return entry.first == id; });
    if (it != asking_.end()) {
      job = it->second;
      // Taking the entry out means a prompt is answered once. An id that is no longer waiting,
      // because finish() removed it, goes the same way as a declined prompt.
      asking_.erase(it);
    }
    if (job != nullptr && !path.empty()) {
      job->reserved_path = path;
      reserved_.insert(path);
      // Remembered as soon as it is chosen, whether or not the download succeeds, so the next
      // prompt opens there.
      remembered_ = folder_of(path);
    }
  }
  if (job == nullptr || path.empty()) {
    downloader_->set_destination(id, std::string());
    return;
  }
  // Unlike the transfer's events, this one runs on the thread that called choose().
  if (events_.on_folder_chosen) events_.on_folder_chosen(folder_of(path));
  downloader_->set_destination(id, path);
}

// Leaves asking_ and reserved_ alone: finish() clears them when the transfer ends.
void SongDownloads::cancel(DownloadId id) { downloader_->cancel(id); }

void SongDownloads::cancel_all() { downloader_->cancel_all(); }

// On the transfer's thread, as its last act.
void SongDownloads::finish(const std::shared_ptr<Job>& job, DownloadId id, const DownloadResult& result) {
  SongDownloadResult finished;
  finished.transfer = result;
  finished.with_lyrics = !job->song.lyrics.empty();
  // The lyrics file takes its name from the path the song was really saved under, so it waits for
  // a finished transfer.
  if (result.outcome == DownloadOutcome::Done && finished.with_lyrics)
    finished.lyrics = save_lyrics_file(result.path, gbk_to_utf8(job->song.lyrics));
  // The outcome alone would not do: when no saving was tried, lyrics holds only its default
  // values.
  if (finished.lyrics.outcome == LyricsFileOutcome::Failed && finished.with_lyrics &&
      result.outcome == DownloadOutcome::Done)
    diagnostics::report(diagnostics::Area::Download,
                        "lyrics not saved to " + finished.lyrics.path + ": " + finished.lyrics.detail);
  {
    const std::lock_guard lock(mutex_);
    // Released only after the song and lyrics have been written. From here on the files on disk,
    // if there are any, keep the name in use through exists().
    if (!job->reserved_path.empty()) reserved_.erase(job->reserved_path);
    // Drops a job whose transfer ended while the prompt was still open, so a late answer finds
    // nothing to reserve.
    std::erase_if(asking_, [id](const auto& entry) { return entry.first == id; });
  }
  // Raised after the clean-up and outside the lock, so a handler may start another download and
  // find the name released.
  if (events_.on_finished) events_.on_finished(id, finished);
}

std::string download_failure_reason(const DownloadResult& result, long long max_body_bytes) {
  return failure_reason(result, max_body_bytes);
}

// Takes an errno from writing, renaming or saving lyrics; a value without wording of its own, 0
// included, gets the general sentence.
std::string file_trouble_text(int system_error) {
  switch (system_error) {
    case ENOSPC:
    case EDQUOT: return "磁盘已满";
    case ENOENT:
    case ENOTDIR: return "文件夹不存在";
    case EACCES:
    case EPERM: return "没有写入权限";
    case EROFS: return "磁盘只读";
    case EISDIR: return "已有同名的文件夹";
    case EEXIST: return "已有同名的文件，无法替换";
    case ENAMETOOLONG: return "文件名太长";
    case EBUSY: return "另一个下载正在写入同名文件";
    case EIO: return "磁盘读写出错";
    default: return "无法写入文件";
  }
}

std::string download_notice(const SongDownloadResult& result, long long max_body_bytes) {
  const DownloadResult& transfer = result.transfer;
  switch (transfer.outcome) {
    case DownloadOutcome::Done: {
      // Being saved is reported even if the lyrics failed; their trouble is only added to the
      // sentence.
      std::string notice = "已保存到 " + transfer.path;
      if (result.with_lyrics) notice += lyrics_note(result.lyrics);
      return notice;
    }
    case DownloadOutcome::Cancelled: return "已取消下载";
    case DownloadOutcome::Failed: break;
  }
  // Nothing of a failed download is kept, and the notice says so; only a body
  // that arrived whole but could not take its name stays, as its part file.
  if (transfer.error == DownloadError::Rename)
    return "下载失败：无法保存为 " + transfer.path + "（" + file_trouble_text(transfer.system_error) +
           "），已下载的内容留在 " + transfer.kept_path;
  return "下载失败：" + failure_reason(transfer, max_body_bytes) + "，文件未保存";
}

}  // namespace lirova
