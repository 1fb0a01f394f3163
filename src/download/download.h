// File downloads in the background: each transfer runs with libcurl on a
// thread of its own and reports through callbacks, which run on that thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace lirova {

// The final response (after redirects), known to be a success (2xx).
struct DownloadResponse {
  long status = 0;
  std::string content_type;  // as sent; empty when none
  std::string final_url;
  long long total_bytes = -1;  // -1 when the length is not known (with resumed_from, of the whole file)
  // The validators a later resume sends back in If-Range; empty when not sent.
  std::string etag;
  std::string last_modified;
  // The body continues the part file from this byte (a 206 to a resume);
  // 0 when it is the whole file from its start.
  long long resumed_from = 0;
};

struct DownloadProgress {
  long long received_bytes = 0;  // written to the file so far
  long long total_bytes = -1;    // -1 when not known
  double bytes_per_second = 0;   // over the last reporting interval
};

enum class DownloadOutcome { Done, Failed, Cancelled };

enum class DownloadError {
  None,
  HttpStatus,     // the server answered with a status other than 2xx
  Network,        // connection, time-out, dropped transfer, refused redirect
  File,           // the part file could not be created or written
  MissingModule,  // the program's curl module could not be loaded; detail says which and why
  TooLarge,       // the body is larger than DownloadLimits::max_body_bytes
  LowDiskSpace,   // free space fell below DownloadLimits::min_free_bytes, or the disk is full
  Rename,         // the complete body could not take its name; it is kept in kept_path
  Changed,        // a resumed body is not the rest of the part file (another version, another range)
};

// What kind of trouble a Network failure was, for the user's words.
enum class NetworkTrouble {
  Other,
  Connect,  // no connection: refused, unknown host or proxy, TLS handshake, connect time-out
  Timeout,  // connected, but the server went quiet
  Dropped,  // connected, and the answer broke off
  Refused,  // a redirect to a scheme other than http or https, or too many redirects
};

struct DownloadResult {
  DownloadOutcome outcome = DownloadOutcome::Failed;
  DownloadError error = DownloadError::None;
  std::string detail;  // libcurl's or the system's wording of the error; for MissingModule the user's (UTF-8)
  NetworkTrouble network = NetworkTrouble::Other;  // with Network
  int system_error = 0;                            // with File, Rename or a full disk: the errno; 0 when none
  long status = 0;                                 // HTTP status of the final response, 0 when none
  std::string path;                                // the file saved, or the one meant to be
  std::string kept_path;                           // with Rename: the part file holding the complete body
  long long bytes = 0;                             // bytes written (with a resume, in the whole file)
  std::string retry_after;                         // the final response's Retry-After, as sent
  bool part_kept = false;                          // the part file stays for a resume (TransferStart::keep_part)
};

// How a transfer starts; the defaults are a fresh one whose part file goes
// when it fails.
struct TransferStart {
  // Bytes already in "<path>.part" to continue from, asked for with
  // "Range: bytes=N-". A 206 from that byte appends; a 200 writes the part
  // file again from its start.
  long long resume_from = 0;
  // Sent as If-Range with a resume: the ETag the part's bytes came with, or
  // else their Last-Modified date. A 206 that names another is Changed.
  std::string if_range;
  // On failure or cancel the part file stays, for a later resume.
  bool keep_part = false;
};

using DownloadId = std::uint64_t;

struct DownloadCallbacks {
  // The body is about to arrive. Answer with Downloader::set_destination, from
  // any thread and at any time (also from inside this call); the transfer
  // waits for the answer before it writes anything.
  std::function<void(DownloadId, const DownloadResponse&)> on_response;
  // At most a few times a second while bytes arrive, and once at the end.
  std::function<void(DownloadId, const DownloadProgress&)> on_progress;
  // Exactly once, as the transfer's last act.
  std::function<void(DownloadId, const DownloadResult&)> on_finished;
  // Optional. The body is complete in the part file, still open as part_fd
  // (for reading and writing), which is about to be renamed to the
  // destination: the last chance to change the file (its tags) before it
  // appears under its name. Cannot fail the download, so whatever it does
  // must leave a whole song under part_path.
  std::function<void(DownloadId, int part_fd, const std::string& part_path)> on_complete;
};

// Transfer settings; the defaults are the application's.
struct DownloadLimits {
  long connect_timeout_s = 10;
  long low_speed_time_s = 60;  // abort when under 1 byte/s for this long
  long max_redirects = 10;
  // While the destination is being chosen the body is held in memory up to
  // this much, so a song usually arrives in full while the prompt is open and
  // the server does not see a stalled connection; past it the transfer waits.
  std::size_t held_body_bytes = 16u << 20;
  // Proxy URL (http://, https:// or socks5://); empty: direct, whatever the
  // environment says.
  std::string proxy;
  // A body larger than this fails (an endless one would fill the disk); 0:
  // no cap.
  long long max_body_bytes = 2048LL << 20;
  // The transfer stops when less than this would stay free on the file
  // system it writes to (checked as the body is written); 0: until the disk
  // is full.
  long long min_free_bytes = 64LL << 20;
};

// Owns the running transfers. The file is written as "<path>.part" and renamed
// to path once the body is complete; on failure or cancel the part file goes,
// except when only the rename failed. A "<path>.part" that no transfer of
// this process is writing is left over from an earlier run, and is replaced.
class Downloader {
 public:
  explicit Downloader(DownloadLimits limits = {});
  ~Downloader();  // cancels every transfer and waits for its thread
  Downloader(const Downloader&) = delete;
  Downloader& operator=(const Downloader&) = delete;

  // Starts a transfer; 0 when the address is refused (not http or https), in
  // which case no callback runs.
  DownloadId start(std::string url, DownloadCallbacks callbacks, TransferStart how = {});
  // Where the body goes. An empty path cancels the transfer. Later calls for
  // the same transfer are ignored, as are unknown ids.
  void set_destination(DownloadId id, std::string path);
  // The limits of the transfers started from now on (the proxy, the cap);
  // those running keep theirs. On the thread that starts transfers.
  void set_limits(DownloadLimits limits) { limits_ = std::move(limits); }
  void cancel(DownloadId id);
  // Cancels every transfer and waits until all have ended.
  void cancel_all();

  struct Job;

 private:
  void reap_finished();  // joins transfers that have ended; mutex_ held

  DownloadLimits limits_;
  std::mutex mutex_;
  std::list<std::unique_ptr<Job>> jobs_;
  DownloadId next_id_ = 1;
};

}  // namespace lirova
