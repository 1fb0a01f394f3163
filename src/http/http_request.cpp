#include "http/http_request.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <mutex>
#include <string_view>

#include "http/cookies.h"
#include "http/curl_api.h"
#include "http/url.h"

namespace lirova {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr const char* kDefaultAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
constexpr const char* kAllowedProtocols = "http,https";

// The client's own cookie jar, shared by every call that leaves cookies to
// the client. Calls may overlap, so libcurl's lock hooks get real mutexes.
class CookieStore {
 public:
  explicit CookieStore(const CurlApi& curl) : curl_(curl), share_(curl.share_init()) {
    if (share_ == nullptr) return;
    curl.share_setopt(share_, CURLSHOPT_LOCKFUNC, &CookieStore::lock);
    curl.share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CookieStore::unlock);
    curl.share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl.share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  }
  ~CookieStore() {
    if (share_ != nullptr) curl_.share_cleanup(share_);
  }
  CookieStore(const CookieStore&) = delete;
  CookieStore& operator=(const CookieStore&) = delete;

  CURLSH* handle() const { return share_; }

 private:
  std::mutex* mutex_for(curl_lock_data data) {
    const auto index = static_cast<std::size_t>(data);
    return index < mutexes_.size() ? &mutexes_[index] : nullptr;
  }
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    if (std::mutex* m = static_cast<CookieStore*>(self)->mutex_for(data)) m->lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    if (std::mutex* m = static_cast<CookieStore*>(self)->mutex_for(data)) m->unlock();
  }

  std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
  const CurlApi& curl_;
  CURLSH* share_;
};

const char* method_name(int method) { return method == kMethodPost ? "POST" : method == kMethodHead ? "HEAD" : "GET"; }

// The failure with what libcurl said and what arrived; the address without
// its credentials, no header or cookie, and the proxy's credentials scrubbed
// from libcurl's wording, which may quote the proxy.
void report_failure(const HttpRequest& request, const HttpResponse& response) {
  diagnostics::report_lazily(request.diagnostics_area, [&] {
    const Text line = Text(method_name(request.method)) + " " + url_for_logs(request.url) +
                      (request.proxy.empty() ? "" : " via proxy") + " failed (" + failure_name(response.failure) +
                      "): " + response.error_text + "; HTTP status " + decimal(response.status) + ", " +
                      decimal(static_cast<long long>(response.received_bytes)) + " bytes received";
    return gbk_to_utf8(diagnostics::without_secrets(line, {url_user_info(request.url), url_password(request.url),
                                                           url_user_info(request.proxy), url_password(request.proxy)}));
  });
}

HttpResponse setup_failure(const HttpRequest& request, const char* why) {
  HttpResponse response;
  response.failure = HttpFailure::Setup;
  response.error_text = why;
  report_failure(request, response);
  return response;
}

CookieStore& cookie_store(const CurlApi& curl) {
  static CookieStore store(curl);
  return store;
}

struct EasyDeleter {
  const CurlApi* curl;
  void operator()(CURL* handle) const { curl->easy_cleanup(handle); }
};
struct SlistDeleter {
  const CurlApi* curl;
  void operator()(curl_slist* list) const { curl->slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

bool append_line(HeaderList& list, const Text& line) {
  curl_slist* grown = list.get_deleter().curl->slist_append(list.get(), line.c_str());
  if (grown == nullptr) return false;
  list.release();
  list.reset(grown);
  return true;
}

// The name of a header line, trimmed, or empty when it has no colon.
Text line_name(std::string_view line) {
  const int colon = find(line, ":");
  return colon == -1 ? Text() : trim(left(line, colon - 1));
}

bool same_name(std::string_view name, std::string_view wanted) {
  return name.size() == wanted.size() && starts_with_ignore_case(name, wanted);
}

// The user-agent line's own value; a block without CR LF behind that line
// must not hand out the rest of the block.
Text user_agent(const Text& headers) {
  const int at = find(headers, "User-Agent:", 1, true);
  if (at == -1) return kDefaultAgent;
  Text agent = trim(text_between(headers, "User-Agent:", kCrLf));
  if (!agent.empty()) return agent;
  Text line = right(headers, static_cast<int>(headers.size()) - at + 1);
  const int line_end = find(line, kCrLf);
  if (line_end != -1) line = left(line, line_end - 1);
  return header_value(line);
}

void complete_headers(Text& headers, const HttpRequest& request) {
  if (headers.empty()) {
    headers = "Accept: */*";
  } else if (find(headers, "Accept:") == -1) {
    headers += "\r\nAccept: */*";
  }
  if (find(headers, "Referer:") == -1) headers += "\r\nReferer: " + request.url;
  if (find(headers, "Accept-Language:") == -1) headers += "\r\nAccept-Language: zh-cn";
  if (find(headers, "Content-Type:") == -1) headers += "\r\nContent-Type: application/x-www-form-urlencoded";
  if (request.cookies.has_value() && !request.cookies->empty()) headers += "\r\nCookie: " + *request.cookies;
}

// The block as libcurl's header list. libcurl sizes the body itself: a
// Content-Length line of ours would also ride along on the GET after a
// redirected POST and stall it. An empty "Name:" entry keeps libcurl from
// adding its own line of that name.
bool build_header_list(const Text& headers, HeaderList& list) {
  bool has_accept = false;
  bool has_expect = false;
  for (const Text& line : split(headers, kCrLf)) {
    if (line.empty()) continue;
    const Text name = line_name(line);
    if (same_name(name, "Content-Length")) continue;
    has_accept = has_accept || same_name(name, "Accept");
    has_expect = has_expect || same_name(name, "Expect");
    if (!append_line(list, line)) return false;
  }
  if (!has_accept && !append_line(list, "Accept:")) return false;
  if (!has_expect && !append_line(list, "Expect:")) return false;
  return true;
}

// An http(s) URL goes where RFC 3986 says: an IPv6 literal, user
// information and a query right behind the host are taken apart correctly,
// and a host that also occurs in "http://" keeps its path. Anything else goes
// to the host and port that the URL utilities read.
Text target_url(const Text& url, bool secure) {
  if (const std::optional<HttpUrl> parts = split_http_url(url)) {
    Text target = parts->secure ? "https://" : "http://";
    if (!parts->user_info.empty()) target += parts->user_info + "@";
    return target + parts->host + ":" + decimal(parts->port) + parts->path;
  }
  return Text(secure ? "https://" : "http://") + url_host(url) + ":" + decimal(url_port(url)) + url_path(url);
}

struct Transfer {
  std::size_t max_body_bytes = 0;
  bool follow_redirects = true;
  // A HEAD that carries a body goes out as a renamed POST, so libcurl would
  // wait for a response body that never comes: stop after the final headers.
  bool stop_after_final_headers = false;
  bool stopped_after_final_headers = false;

  Bytes body;
  std::size_t received_bytes = 0;
  bool too_large = false;
  Text raw_headers;
  bool in_header_section = false;
  int status = 0;
  bool has_location = false;
};

int status_code(std::string_view status_line) {
  const std::size_t space = status_line.find(' ');
  if (space == std::string_view::npos) return 0;
  int code = 0;
  for (std::size_t i = space + 1; i < status_line.size() && i < space + 4; ++i) {
    if (status_line[i] < '0' || status_line[i] > '9') return 0;
    code = code * 10 + (status_line[i] - '0');
  }
  return code;
}

// Keeps only the header section of the latest response: interim, proxy and
// redirect responses are dropped when the next status line arrives, and
// trailers behind the body are not header lines of the response.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  std::string_view line(data, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    transfer.raw_headers.clear();
    transfer.body.clear();
    transfer.in_header_section = true;
    transfer.status = status_code(line);
    transfer.has_location = false;
  }
  if (!transfer.in_header_section) return length;
  if (!line.empty()) {
    transfer.raw_headers.append(line);
    transfer.raw_headers.append(kCrLf);
    if (starts_with_ignore_case(line, "Location:")) transfer.has_location = true;
    return length;
  }
  transfer.in_header_section = false;
  const bool interim = transfer.status < 200;
  const bool redirected = transfer.follow_redirects && transfer.status / 100 == 3 && transfer.has_location;
  if (transfer.stop_after_final_headers && !interim && !redirected) {
    transfer.stopped_after_final_headers = true;
    return 0;  // a short count ends the transfer
  }
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  transfer.received_bytes += length;
  // A short count makes libcurl abort the transfer.
  if (length > transfer.max_body_bytes - transfer.body.size()) {
    transfer.too_large = true;
    return 0;
  }
  transfer.body.append(data, length);
  return length;
}

Text collect_cookies(const Text& raw_headers) {
  Text cookies;
  for (const Text& line : split(raw_headers, kCrLf)) {
    if (find(line, "Set-Cookie") == -1) continue;
    const Text item = find(line, ";") != -1 ? trim(text_between(line, "Set-Cookie:", ";"))
                                            : trim(replace_all_ignore_case(line, "Set-Cookie:", ""));
    cookies += item + "; ";
  }
  if (cookies.size() >= 2) cookies.resize(cookies.size() - 2);
  return cookies;
}

void set_body(const CurlApi& curl, CURL* handle, const Bytes& body) {
  curl.easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl.easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
}

// Drives the transfer on a multi handle of its own, so that a cancel from
// another thread can wake the wait at once rather than at the next progress
// call, which may be a second away.
CURLcode perform(const CurlApi& curl, CURL* handle, CancelFlag* cancel) {
  CURLM* multi = curl.multi_init();
  if (multi == nullptr) return CURLE_OUT_OF_MEMORY;
  if (curl.multi_add_handle(multi, handle) != CURLM_OK) {
    curl.multi_cleanup(multi);
    return CURLE_OUT_OF_MEMORY;
  }
  CURLcode result = CURLE_ABORTED_BY_CALLBACK;
  if (cancel == nullptr || cancel->attach([&curl, multi] { curl.multi_wakeup(multi); })) {
    for (;;) {
      if (cancel != nullptr && cancel->cancelled()) break;
      int running = 0;
      if (curl.multi_perform(multi, &running) != CURLM_OK) {
        result = CURLE_OUT_OF_MEMORY;
        break;
      }
      if (running == 0) {
        result = CURLE_FAILED_INIT;
        int queued = 0;
        while (CURLMsg* message = curl.multi_info_read(multi, &queued)) {
          if (message->msg == CURLMSG_DONE && message->easy_handle == handle) result = message->data.result;
        }
        break;
      }
      curl.multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    if (cancel != nullptr) cancel->detach();
  }
  curl.multi_remove_handle(multi, handle);
  curl.multi_cleanup(multi);
  return result;
}

HttpFailure failure_of(CURLcode code, bool connected, const Transfer& transfer, bool cancelled) {
  if (cancelled) return HttpFailure::Cancelled;
  if (transfer.too_large) return HttpFailure::TooLarge;
  switch (code) {
    case CURLE_OK: return HttpFailure::None;
    case CURLE_ABORTED_BY_CALLBACK: return HttpFailure::Cancelled;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_PROXY: return HttpFailure::Connect;
    case CURLE_OPERATION_TIMEDOUT: return connected ? HttpFailure::Timeout : HttpFailure::Connect;
    case CURLE_FILESIZE_EXCEEDED: return HttpFailure::TooLarge;
    case CURLE_OUT_OF_MEMORY:
      // Also libcurl's answer to a header line past its own limit.
      return connected ? HttpFailure::Transfer : HttpFailure::Setup;
    case CURLE_FAILED_INIT: return HttpFailure::Setup;
    default: return HttpFailure::Transfer;
  }
}

}  // namespace

void CancelFlag::cancel() {
  std::lock_guard lock(mutex_);
  cancelled_ = true;
  if (wake_) wake_();
}

bool CancelFlag::cancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

bool CancelFlag::attach(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  if (cancelled_) return false;
  wake_ = std::move(wake);
  return true;
}

void CancelFlag::detach() {
  std::lock_guard lock(mutex_);
  wake_ = nullptr;
}

const char* failure_name(HttpFailure failure) {
  switch (failure) {
    case HttpFailure::None: return "none";
    case HttpFailure::Connect: return "connect";
    case HttpFailure::Timeout: return "timeout";
    case HttpFailure::Transfer: return "transfer";
    case HttpFailure::TooLarge: return "too-large";
    case HttpFailure::Cancelled: return "cancelled";
    case HttpFailure::Setup: return "setup";
    case HttpFailure::MissingModule: return "missing-module";
  }
  return "?";
}

HttpResponse http_request(HttpRequest& request) {
  const LoadedCurl loaded = load_curl();
  if (!loaded.missing.empty()) {
    HttpResponse response;
    response.failure = HttpFailure::MissingModule;
    response.error_text = utf8_to_gbk(loaded.missing);
    report_failure(request, response);
    return response;
  }
  if (loaded.api == nullptr) return setup_failure(request, "libcurl could not be initialised");
  const CurlApi& curl = *loaded.api;

  const int method = request.method == kMethodPost || request.method == kMethodHead ? request.method : kMethodGet;
  const bool secure = to_lower(left(request.url, 5)) == "https";
  const Text agent = user_agent(request.headers);
  const Text target = target_url(request.url, secure);

  EasyHandle easy(curl.easy_init(), EasyDeleter{&curl});
  if (!easy) return setup_failure(request, "libcurl could not make a transfer handle");
  CURL* handle = easy.get();
  if (curl.easy_setopt(handle, CURLOPT_URL, target.c_str()) != CURLE_OK ||
      curl.easy_setopt(handle, CURLOPT_PROTOCOLS_STR, kAllowedProtocols) != CURLE_OK ||
      curl.easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols) != CURLE_OK) {
    return setup_failure(request, "libcurl refused the address");
  }

  complete_headers(request.headers, request);
  if (method != kMethodGet && request.post_bytes.empty()) request.post_bytes = request.post_text;

  HeaderList header_list(nullptr, SlistDeleter{&curl});
  const bool headers_ready = build_header_list(request.headers, header_list);

  Transfer transfer;
  transfer.max_body_bytes = request.max_body_bytes;
  transfer.follow_redirects = !request.no_redirect;

  curl.easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl.easy_setopt(handle, CURLOPT_USERAGENT, agent.c_str());
  curl.easy_setopt(handle, CURLOPT_HTTPHEADER, header_list.get());
  // An empty proxy also keeps libcurl from taking one from the environment.
  curl.easy_setopt(handle, CURLOPT_PROXY, request.proxy.c_str());
  curl.easy_setopt(handle, CURLOPT_NOPROXY, "");
  curl.easy_setopt(handle, CURLOPT_FOLLOWLOCATION, request.no_redirect ? 0L : 1L);
  // A redirect loop would otherwise go on for ever.
  curl.easy_setopt(handle, CURLOPT_MAXREDIRS, 20L);
  if (!request.cookies.has_value() && cookie_store(curl).handle() != nullptr) {
    curl.easy_setopt(handle, CURLOPT_SHARE, cookie_store(curl).handle());
    curl.easy_setopt(handle, CURLOPT_COOKIEFILE, "");
  }
  curl.easy_setopt(handle, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  // A declared length past the cap, or too large to be a number at all, fails
  // at once; libcurl would read the latter to the end of the connection. A
  // HEAD answer declares the length of a body it does not send.
  if (method != kMethodHead) {
    const auto cap = std::min<std::size_t>(request.max_body_bytes, std::numeric_limits<curl_off_t>::max());
    curl.easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(cap));
  }
  curl.easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, request.connect_timeout_s);
  curl.easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl.easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, request.low_speed_time_s);
  curl.easy_setopt(handle, CURLOPT_TIMEOUT, request.total_timeout_s);
  curl.easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl.easy_setopt(handle, CURLOPT_HEADERFUNCTION, &on_header);
  curl.easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
  curl.easy_setopt(handle, CURLOPT_WRITEFUNCTION, &on_body);
  curl.easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  char error_buffer[CURL_ERROR_SIZE] = {};
  curl.easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer);

  if (method == kMethodPost) {
    set_body(curl, handle, request.post_bytes);
  } else if (method == kMethodHead && request.post_bytes.empty()) {
    curl.easy_setopt(handle, CURLOPT_NOBODY, 1L);
  } else if (method == kMethodHead) {
    // libcurl sends no body with a HEAD of its own.
    set_body(curl, handle, request.post_bytes);
    curl.easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "HEAD");
    transfer.stop_after_final_headers = true;
  } else {
    curl.easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  }

  HttpResponse response;
  CURLcode result = headers_ready ? perform(curl, handle, request.cancel.get()) : CURLE_OUT_OF_MEMORY;
  if (result == CURLE_WRITE_ERROR && transfer.stopped_after_final_headers) result = CURLE_OK;
  curl_off_t connect_time = 0;
  curl.easy_getinfo(handle, CURLINFO_CONNECT_TIME_T, &connect_time);
  const bool cancelled = request.cancel != nullptr && request.cancel->cancelled() && result != CURLE_OK;
  response.failure = failure_of(result, connect_time > 0, transfer, cancelled);
  response.status = transfer.status;
  response.received_bytes = transfer.received_bytes;
  if (response.failure == HttpFailure::None) {
    response.body = std::move(transfer.body);
    response.raw_headers = replace_all_ignore_case(transfer.raw_headers, "Set-Cookie", "Set-Cookie");
    response.received_cookies = collect_cookies(response.raw_headers);
  } else if (response.failure == HttpFailure::Cancelled) {
    response.error_text = "cancelled";
  } else if (response.failure == HttpFailure::TooLarge && result == CURLE_WRITE_ERROR) {
    response.error_text = "body larger than " + decimal(static_cast<long long>(request.max_body_bytes)) + " bytes";
  } else {
    response.error_text = error_buffer[0] != '\0' ? Text(error_buffer) : Text(curl.easy_strerror(result));
  }
  easy.reset();

  if (response.failure != HttpFailure::None && response.failure != HttpFailure::Cancelled)
    report_failure(request, response);
  if (request.cookies.has_value()) merge_cookies(*request.cookies, response.received_cookies);
  return response;
}

}  // namespace lirova
