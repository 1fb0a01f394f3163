#include "download/download.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "diagnostics/diagnostics.h"
#include "http/curl_api.h"
#include "http/url.h"

namespace lirova {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kProgressInterval = std::chrono::milliseconds(250);
// Larger reads than libcurl's 16 KiB default cut the per-chunk overhead on
// fast links; curl's own command line uses a buffer of this order too.
constexpr long kReceiveBufferBytes = 256 * 1024;
constexpr const char* kUserAgent = "Mozilla/5.0 (X11; Linux x86_64) Lirova/2.0";
// How often free space is looked at while the body is written.
constexpr long long kSpaceCheckBytes = 1 << 20;

const char* error_name(DownloadError error) {
  switch (error) {
    case DownloadError::None: return "none";
    case DownloadError::HttpStatus: return "http-status";
    case DownloadError::Network: return "network";
    case DownloadError::File: return "file";
    case DownloadError::MissingModule: return "missing-module";
    case DownloadError::TooLarge: return "too-large";
    case DownloadError::LowDiskSpace: return "low-disk-space";
    case DownloadError::Rename: return "rename";
    case DownloadError::Changed: return "changed";
  }
  return "?";
}

NetworkTrouble trouble_of(CURLcode code, bool connected) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_PROXY: return NetworkTrouble::Connect;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_TOO_MANY_REDIRECTS: return NetworkTrouble::Refused;
    case CURLE_OPERATION_TIMEDOUT: return connected ? NetworkTrouble::Timeout : NetworkTrouble::Connect;
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR: return connected ? NetworkTrouble::Dropped : NetworkTrouble::Connect;
    default: return NetworkTrouble::Other;
  }
}

// The body that arrives before the destination is known. It lives in a
// mapping of its own, not in malloc's heap: freeing a block this large raises
// glibc's dynamic mmap threshold, and from then on the large blocks of every
// later download stay resident in the threads' arenas (RSS grew by megabytes
// a download). Pages are only taken as they are written.
class HeldBody {
 public:
  HeldBody() = default;
  ~HeldBody() { release(); }
  HeldBody(const HeldBody&) = delete;
  HeldBody& operator=(const HeldBody&) = delete;

  // False when the bytes would not fit in capacity, or no memory is to be had.
  bool append(const char* data, std::size_t length, std::size_t capacity) {
    if (length == 0) return true;
    if (size_ + length > capacity) return false;
    if (data_ == nullptr) {
      void* mapped = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (mapped == MAP_FAILED) return false;
      data_ = static_cast<char*>(mapped);
      capacity_ = capacity;
    }
    std::memcpy(data_ + size_, data, length);
    size_ += length;
    return true;
  }
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  void release() {
    if (data_ != nullptr) ::munmap(data_, capacity_);
    data_ = nullptr;
    size_ = capacity_ = 0;
  }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// The part files this process is writing. One found on disk that is not
// among them was left by an earlier run that did not end.
class PartFilesInUse {
 public:
  static PartFilesInUse& instance() {
    static auto* parts = new PartFilesInUse;  // never destroyed: transfers may outlive static destruction
    return *parts;
  }
  bool claim(const std::string& path) {
    std::lock_guard lock(mutex_);
    return paths_.insert(path).second;
  }
  void release(const std::string& path) {
    std::lock_guard lock(mutex_);
    paths_.erase(path);
  }

 private:
  std::mutex mutex_;
  std::set<std::string> paths_;
};

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// The first byte of "bytes FIRST-LAST/TOTAL"; -1 when it says something else.
long long content_range_start(std::string_view value) {
  value = trim_blanks(value);
  if (!value.starts_with("bytes ")) return -1;
  value.remove_prefix(6);
  value = trim_blanks(value);
  long long first = 0;
  std::size_t i = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    if (first > (1LL << 50)) return -1;
    first = first * 10 + (value[i] - '0');
  }
  return i > 0 && i < value.size() && value[i] == '-' ? first : -1;
}

// The headers of the final response that resuming and retrying need.
struct ResponseHeaders {
  std::string etag;
  std::string last_modified;
  std::string content_range;
  std::string retry_after;
};

}  // namespace

struct Downloader::Job {
  DownloadId id = 0;
  std::string url;
  DownloadCallbacks callbacks;
  DownloadLimits limits;
  TransferStart how;
  const CurlApi* curl = nullptr;  // null when libcurl could not be loaded
  std::string curl_missing;       // then, when its module is missing, the user's words
  CURLM* multi = nullptr;         // created before the thread so cancel can wake it
  std::thread thread;
  std::atomic<bool> finished{false};

  // Shared with the threads that answer or cancel.
  std::mutex mutex;
  std::condition_variable answered;
  bool cancelled = false;
  bool has_destination = false;
  std::string destination;

  // Owned by the transfer thread.
  CURL* easy = nullptr;
  char error_text[CURL_ERROR_SIZE] = {};
  curl_slist* request_headers = nullptr;
  ResponseHeaders headers;
  long long resumed_from = 0;  // decided once the response is known
  bool asked = false;
  HeldBody held;  // body received before the destination was known
  int fd = -1;
  std::string part_path;     // cleared once the part file is no longer ours to remove
  std::string claimed_part;  // held in PartFilesInUse until the transfer ends
  long long next_space_check = 0;
  long long received = 0;
  long long arrived = 0;  // body bytes from the network, kept or not; for the log
  long long written = 0;
  long long total = -1;
  DownloadError failure = DownloadError::None;
  std::string failure_detail;
  int failure_errno = 0;
  Clock::time_point last_report{};
  long long bytes_at_last_report = 0;

  ~Job() {
    if (thread.joinable()) thread.join();
    if (multi != nullptr) curl->multi_cleanup(multi);
  }

  bool is_cancelled() {
    std::lock_guard lock(mutex);
    return cancelled;
  }

  void cancel() {
    {
      std::lock_guard lock(mutex);
      cancelled = true;
    }
    answered.notify_all();
    if (multi != nullptr) curl->multi_wakeup(multi);
  }

  void fail(DownloadError error, std::string detail, int system_error = 0) {
    if (failure != DownloadError::None) return;
    failure = error;
    failure_detail = std::move(detail);
    failure_errno = system_error;
  }

  // Whether a connection to the server (or the proxy) was made.
  bool connected() const {
    curl_off_t connect_time = 0;
    curl->easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connect_time);
    return connect_time > 0 || response_status() != 0;
  }

  long response_status() const {
    long status = 0;
    curl->easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status;
  }

  // Tells the owner about the response; the answer comes through
  // set_destination. False, without asking, when the announced body is over
  // the size cap.
  bool ask_destination() {
    asked = true;
    last_report = Clock::now();
    DownloadResponse response;
    response.status = response_status();
    const char* type = nullptr;
    if (curl->easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr)
      response.content_type = type;
    const char* final_url = nullptr;
    if (curl->easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &final_url) == CURLE_OK && final_url != nullptr)
      response.final_url = final_url;
    curl_off_t length = -1;
    if (curl->easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
      response.total_bytes = length;
    response.etag = headers.etag;
    response.last_modified = headers.last_modified;
    if (how.resume_from > 0 && response.status == 206) {
      if (!continues_part()) return false;
      resumed_from = response.resumed_from = how.resume_from;
      if (response.total_bytes >= 0) response.total_bytes += resumed_from;
      received = written = bytes_at_last_report = resumed_from;
    }
    total = response.total_bytes;
    if (limits.max_body_bytes > 0 && total > limits.max_body_bytes) {
      fail_too_large();
      return false;
    }

    if (callbacks.on_response) callbacks.on_response(id, response);
    return true;
  }

  // Whether a 206 to a resume is the rest of the part file: the range starts
  // where the part ends and the validator is the one sent (a server that
  // ignores If-Range answers 206 for a file that changed).
  bool continues_part() {
    const long long start = content_range_start(headers.content_range);
    if (start != how.resume_from) {
      fail(DownloadError::Changed, "asked for bytes from " + std::to_string(how.resume_from) +
                                       ", the answer's range is \"" + headers.content_range + "\"");
      return false;
    }
    const std::string& sent = how.if_range;
    const bool is_etag = sent.starts_with("\"") || sent.starts_with("W/");
    const std::string& now = is_etag ? headers.etag : headers.last_modified;
    if (!sent.empty() && !now.empty() && now != sent) {
      fail(DownloadError::Changed, "sent If-Range " + sent + ", the answer names " + now);
      return false;
    }
    return true;
  }

  void fail_too_large() {
    fail(DownloadError::TooLarge,
         "the body is larger than the cap of " + std::to_string(limits.max_body_bytes) + " bytes (" +
             (total >= 0 ? std::to_string(total) + " announced" : "no length announced") + ")");
  }

  // False, with the failure noted, when writing still_to_come more bytes
  // would leave less than the margin free.
  bool room_for(long long still_to_come) {
    next_space_check = written + kSpaceCheckBytes;
    if (limits.min_free_bytes <= 0) return true;
    struct statvfs disk {};
    if (::fstatvfs(fd, &disk) != 0) return true;  // not known: the writes will tell
    const auto free_bytes = static_cast<long long>(disk.f_bavail) * static_cast<long long>(disk.f_frsize);
    if (free_bytes - still_to_come >= limits.min_free_bytes) return true;
    fail(DownloadError::LowDiskSpace,
         std::to_string(free_bytes) + " bytes free" +
             (still_to_come > 0 ? " for " + std::to_string(still_to_come) + " to come" : "") + ", and " +
             std::to_string(limits.min_free_bytes) + " are to stay free");
    return false;
  }

  long long still_to_come() const { return total > written ? total - written : 0; }

  bool destination_known() {
    std::lock_guard lock(mutex);
    return has_destination;
  }

  // Waits for the destination, opens the part file and writes out what was
  // held. False when the transfer is not to go on.
  bool open_destination() {
    if (!destination_known()) report_progress(Clock::now());  // what is held, before waiting
    std::string path;
    {
      std::unique_lock lock(mutex);
      answered.wait(lock, [&] { return cancelled || has_destination; });
      if (cancelled || destination.empty()) {
        cancelled = true;
        return false;
      }
      path = destination;
    }
    const std::string part = path + ".part";
    if (!PartFilesInUse::instance().claim(part)) {
      fail(DownloadError::File, "another download is writing " + part, EBUSY);
      return false;
    }
    claimed_part = part;
    fd = resumed_from > 0 ? open_part_to_continue(part) : open_part_file(part);
    if (fd < 0) {
      if (failure == DownloadError::None) fail(DownloadError::File, std::strerror(errno), errno);
      return false;
    }
    part_path = part;
    if (!room_for(still_to_come())) return false;
    const bool ok = write_all(held.data(), held.size());
    held.release();
    return ok;
  }

  // A new file at part; one already there is left over from an earlier run
  // (no transfer of ours writes it) and is replaced. unlink takes a symbolic
  // link itself, never what it points to; O_EXCL never follows one.
  static int open_part_file(const std::string& part) {
    for (int attempt = 0;; ++attempt) {
      const int opened = ::open(part.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (opened >= 0 || errno != EEXIST || attempt == 3) return opened;
      if (::unlink(part.c_str()) != 0 && errno != ENOENT) {
        errno = EEXIST;  // a folder of that name, or one not ours to remove
        return -1;
      }
    }
  }

  // The part file a resume continues, cut to the bytes the resume counted
  // on (a crash may have left more on disk than was recorded); -1 when it is
  // gone or shorter, which a fresh start mends.
  int open_part_to_continue(const std::string& part) {
    const int opened = ::open(part.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (opened < 0) {
      const int error = errno;
      if (error == ENOENT) fail(DownloadError::Changed, "the part file to continue is gone");
      errno = error;
      return -1;
    }
    struct stat info {};
    if (::fstat(opened, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < resumed_from) {
      ::close(opened);
      fail(DownloadError::Changed,
           "the part file is shorter than the " + std::to_string(resumed_from) + " bytes to continue from");
      return -1;
    }
    if ((info.st_size > resumed_from && ::ftruncate(opened, resumed_from) != 0) || ::lseek(opened, 0, SEEK_END) < 0) {
      const int error = errno;
      ::close(opened);
      errno = error;
      return -1;
    }
    return opened;
  }

  bool write_all(const char* data, std::size_t size) {
    while (size > 0) {
      const ssize_t n = ::write(fd, data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        const int error = errno;
        fail(error == ENOSPC || error == EDQUOT ? DownloadError::LowDiskSpace : DownloadError::File,
             std::strerror(error), error);
        return false;
      }
      data += n;
      size -= static_cast<std::size_t>(n);
      written += n;
    }
    return written < next_space_check || room_for(still_to_come());
  }

  void report_progress(Clock::time_point now) {
    const double seconds = std::chrono::duration<double>(now - last_report).count();
    DownloadProgress progress;
    progress.received_bytes = received;
    progress.total_bytes = total;
    progress.bytes_per_second = seconds > 0 ? static_cast<double>(received - bytes_at_last_report) / seconds : 0;
    last_report = now;
    bytes_at_last_report = received;
    if (callbacks.on_progress) callbacks.on_progress(id, progress);
  }

  static size_t on_body(char* data, size_t size, size_t count, void* user) {
    Job& job = *static_cast<Job*>(user);
    const std::size_t length = size * count;
    job.arrived += static_cast<long long>(length);
    if (!job.asked) {
      const long status = job.response_status();
      if (status < 200 || status > 299) {
        job.fail(DownloadError::HttpStatus, "HTTP " + std::to_string(status));
        return CURL_WRITEFUNC_ERROR;
      }
      if (!job.ask_destination()) return CURL_WRITEFUNC_ERROR;
    }
    if (job.limits.max_body_bytes > 0 && job.received + static_cast<long long>(length) > job.limits.max_body_bytes) {
      job.fail_too_large();
      return CURL_WRITEFUNC_ERROR;
    }
    if (job.fd < 0) {
      if (job.is_cancelled()) return CURL_WRITEFUNC_ERROR;
      if (!job.destination_known() && job.held.append(data, length, job.limits.held_body_bytes)) {
        job.received += static_cast<long long>(length);
        return length;
      }
      if (!job.open_destination()) return CURL_WRITEFUNC_ERROR;
    }
    if (!job.write_all(data, length)) return CURL_WRITEFUNC_ERROR;
    job.received += static_cast<long long>(length);
    return length;
  }

  static size_t on_header(char* data, size_t size, size_t count, void* user) {
    Job& job = *static_cast<Job*>(user);
    const std::string_view line(data, size * count);
    // A new status line: what came before belonged to a redirect or a 100.
    if (line.starts_with("HTTP/")) {
      job.headers = {};
      return line.size();
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return line.size();
    const std::string name = ascii_lower(trim_blanks(line.substr(0, colon)));
    const std::string value(trim_blanks(line.substr(colon + 1)));
    if (name == "etag")
      job.headers.etag = value;
    else if (name == "last-modified")
      job.headers.last_modified = value;
    else if (name == "content-range")
      job.headers.content_range = value;
    else if (name == "retry-after")
      job.headers.retry_after = value;
    return line.size();
  }

  static int on_transfer_info(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    Job& job = *static_cast<Job*>(user);
    if (job.is_cancelled()) return 1;
    if (!job.asked) return 0;
    const auto now = Clock::now();
    if (now - job.last_report >= kProgressInterval) job.report_progress(now);
    return 0;
  }

  void configure() {
    curl->easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl->easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl->easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl->easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl->easy_setopt(easy, CURLOPT_MAXREDIRS, limits.max_redirects);
    curl->easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, limits.connect_timeout_s);
    curl->easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl->easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, limits.low_speed_time_s);
    curl->easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl->easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent);
    curl->easy_setopt(easy, CURLOPT_PROXY, limits.proxy.c_str());
    curl->easy_setopt(easy, CURLOPT_NOPROXY, "");
    curl->easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl->easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text);
    curl->easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Job::on_body);
    curl->easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl->easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Job::on_transfer_info);
    curl->easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    curl->easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl->easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Job::on_header);
    curl->easy_setopt(easy, CURLOPT_HEADERDATA, this);
    if (how.resume_from > 0) {
      // CURLOPT_RANGE rather than CURLOPT_RESUME_FROM: libcurl fails a 200
      // to the latter, and a 200 is a fresh copy worth keeping.
      const std::string range = std::to_string(how.resume_from) + "-";
      curl->easy_setopt(easy, CURLOPT_RANGE, range.c_str());
      if (!how.if_range.empty()) {
        request_headers = curl->slist_append(request_headers, ("If-Range: " + how.if_range).c_str());
        curl->easy_setopt(easy, CURLOPT_HTTPHEADER, request_headers);
      }
    }
  }

  // Drives the transfer to its end; the result code of the easy handle, or
  // CURLE_ABORTED_BY_CALLBACK when cancelled midway.
  CURLcode perform() {
    curl->multi_add_handle(multi, easy);
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    int running = 1;
    while (!is_cancelled()) {
      const CURLMcode code = curl->multi_perform(multi, &running);
      if (code != CURLM_OK) {
        fail(DownloadError::Network, curl->multi_strerror(code));
        result = CURLE_FAILED_INIT;
        break;
      }
      if (running == 0) break;
      curl->multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    int queued = 0;
    while (CURLMsg* message = curl->multi_info_read(multi, &queued))
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy) result = message->data.result;
    curl->multi_remove_handle(multi, easy);
    return result;
  }

  DownloadResult run_transfer() {
    DownloadResult result;
    if (!curl_missing.empty()) {
      result.error = DownloadError::MissingModule;
      result.detail = curl_missing;
      return result;
    }
    if (curl == nullptr) {
      result.error = DownloadError::Network;
      result.detail = "libcurl could not start";
      return result;
    }
    easy = curl->easy_init();
    if (easy == nullptr) {
      result.error = DownloadError::Network;
      result.detail = "libcurl could not start";
      return result;
    }
    configure();
    const CURLcode code = perform();
    result.status = response_status();

    if (code == CURLE_OK && failure == DownloadError::None && !is_cancelled()) {
      if (result.status < 200 || result.status > 299)
        fail(DownloadError::HttpStatus, "HTTP " + std::to_string(result.status));
      else {
        // An empty body: the file is still made.
        if ((asked || ask_destination()) && fd < 0) open_destination();
      }
    }
    if (code != CURLE_OK && failure == DownloadError::None && !is_cancelled()) {
      fail(DownloadError::Network, error_text[0] != '\0' ? error_text : curl->easy_strerror(code));
      result.network = trouble_of(code, connected());
    }

    if (fd >= 0 && failure == DownloadError::None && !is_cancelled() && callbacks.on_complete)
      callbacks.on_complete(id, fd, part_path);
    if (fd >= 0) {
      if (::close(fd) != 0) fail(DownloadError::File, std::strerror(errno), errno);
      fd = -1;
    }
    {
      std::lock_guard lock(mutex);
      result.path = destination;
    }
    result.bytes = written;
    result.retry_after = headers.retry_after;
    if (failure == DownloadError::None && !is_cancelled() && !part_path.empty()) {
      if (::rename(part_path.c_str(), result.path.c_str()) == 0) {
        result.outcome = DownloadOutcome::Done;
        report_progress(Clock::now());
      } else {
        // The body is complete: kept under the part name, for the user to move.
        fail(DownloadError::Rename, std::strerror(errno), errno);
        result.kept_path = part_path;
      }
      part_path.clear();
    }
    if (!part_path.empty()) {
      if (how.keep_part)
        result.part_kept = true;
      else
        ::unlink(part_path.c_str());
    }
    if (!claimed_part.empty()) PartFilesInUse::instance().release(claimed_part);
    if (result.outcome != DownloadOutcome::Done) {
      result.outcome = failure != DownloadError::None ? DownloadOutcome::Failed : DownloadOutcome::Cancelled;
      result.error = failure;
      result.detail = failure_detail;
      result.system_error = failure_errno;
    }
    curl->easy_cleanup(easy);
    easy = nullptr;
    if (request_headers != nullptr) curl->slist_free_all(request_headers);
    request_headers = nullptr;
    return result;
  }

  // What went wrong, with the address and libcurl's wording stripped of
  // credentials (libcurl may quote the proxy).
  void report_failure(const DownloadResult& result) const {
    diagnostics::report_lazily(diagnostics::Area::Download, [&] {
      return diagnostics::without_secrets(
          "GET " + url_for_logs(url) + (limits.proxy.empty() ? "" : " via proxy") + " failed (" +
              error_name(result.error) + "): " + result.detail + "; HTTP status " + std::to_string(result.status) +
              ", " + std::to_string(arrived) + " bytes received" +
              (result.error == DownloadError::File || result.error == DownloadError::LowDiskSpace ||
                       result.error == DownloadError::Rename
                   ? ", file " + result.path
                   : std::string()) +
              (result.kept_path.empty() ? std::string() : ", the complete body kept in " + result.kept_path),
          {url_user_info(url), url_password(url), url_user_info(limits.proxy), url_password(limits.proxy)});
    });
  }

  void run() {
    const DownloadResult result = run_transfer();
    if (result.outcome == DownloadOutcome::Failed) report_failure(result);
    // What the transfer freed (libcurl's buffers, the tagger's) would
    // otherwise stay resident in this thread's arena after it ends. One trim
    // at a time: glibc sets its heap up on the first call, and two first
    // calls at once race there (seen under ASan, which leaves it unset).
    {
      static std::mutex trimming;
      std::lock_guard lock(trimming);
      malloc_trim(0);
    }
    if (callbacks.on_finished) callbacks.on_finished(id, result);
    finished = true;
  }
};

Downloader::Downloader(DownloadLimits limits) : limits_(limits) {}

Downloader::~Downloader() { cancel_all(); }

void Downloader::reap_finished() {
  jobs_.remove_if([](const std::unique_ptr<Job>& job) { return job->finished.load(); });
}

DownloadId Downloader::start(std::string url, DownloadCallbacks callbacks, TransferStart how) {
  if (!is_web_address(url)) return 0;
  auto job = std::make_unique<Job>();
  job->how = std::move(how);
  job->url = std::move(url);
  job->callbacks = std::move(callbacks);
  job->limits = limits_;
  // libcurl is loaded with the first download rather than at start-up; if
  // it cannot be, the job still runs and reports why.
  LoadedCurl loaded = load_curl();
  job->curl = loaded.api;
  job->curl_missing = std::move(loaded.missing);
  if (job->curl != nullptr) {
    job->multi = job->curl->multi_init();
    if (job->multi == nullptr) return 0;
  }

  std::lock_guard lock(mutex_);
  reap_finished();
  job->id = next_id_++;
  Job& started = *job;
  try {
    started.thread = std::thread([&started] { started.run(); });
  } catch (const std::system_error&) {
    return 0;  // no thread to be had: the job goes with its handle
  }
  jobs_.push_back(std::move(job));
  return started.id;
}

void Downloader::set_destination(DownloadId id, std::string path) {
  std::lock_guard lock(mutex_);
  for (auto& job : jobs_) {
    if (job->id != id) continue;
    {
      std::lock_guard job_lock(job->mutex);
      if (job->has_destination) return;
      job->has_destination = true;
      job->destination = std::move(path);
    }
    job->answered.notify_all();
    return;
  }
}

void Downloader::cancel(DownloadId id) {
  std::lock_guard lock(mutex_);
  for (auto& job : jobs_)
    if (job->id == id) job->cancel();
}

void Downloader::cancel_all() {
  std::list<std::unique_ptr<Job>> ending;
  {
    std::lock_guard lock(mutex_);
    ending.swap(jobs_);
  }
  for (auto& job : ending) job->cancel();
  ending.clear();  // joins each thread; its callbacks may still call in here
}

}  // namespace lirova
