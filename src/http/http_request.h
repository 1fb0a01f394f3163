// One complete HTTP/1.1 exchange over libcurl.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "diagnostics/diagnostics.h"
#include "text/text.h"

namespace lirova {

// Request method codes; any other code counts as kMethodGet.
inline constexpr int kMethodGet = 0;
inline constexpr int kMethodPost = 1;
inline constexpr int kMethodHead = 2;

// Lets another thread stop a running http_request at once. One flag serves
// one request; once cancelled it stays cancelled.
class CancelFlag {
 public:
  // Any thread. A request running with this flag ends with HttpFailure::Cancelled.
  void cancel();
  bool cancelled() const;

  // For http_request: wake is how a cancel interrupts the transfer's wait;
  // attach gives false when the flag is already cancelled.
  bool attach(std::function<void()> wake);
  void detach();

 private:
  mutable std::mutex mutex_;
  bool cancelled_ = false;
  std::function<void()> wake_;
};

struct HttpRequest {
  Text url;                     // "http://" or "https://" URL
  int method = kMethodGet;      // kMethodGet, kMethodPost or kMethodHead
  Text post_text;               // body as text, used when post_bytes is empty
  std::optional<Text> cookies;  // present: the caller manages cookies; merged afterwards
  Text headers;                 // extra lines joined by CR LF; completed with default lines
  bool no_redirect = false;
  Bytes post_bytes;  // body as bytes; filled from post_text for POST and HEAD
  Text proxy;        // proxy URL (http://, https://, socks5://) or host:port; empty: direct
  long connect_timeout_s = 10;
  long low_speed_time_s = 30;              // abort when under 1 byte/s for this long
  long total_timeout_s = 120;              // the whole exchange; a trickling body passes the speed floor
  std::size_t max_body_bytes = 64u << 20;  // larger bodies come back empty
  std::shared_ptr<CancelFlag> cancel;      // optional: stops the exchange from another thread
  diagnostics::Area diagnostics_area = diagnostics::Area::Search;  // where a failure is reported
};

// Why an exchange gave no usable response. An HTTP error status is no failure
// here: its body comes back like any other (see HttpResponse::status).
enum class HttpFailure {
  None,           // a response arrived in full
  Connect,        // no connection: unknown host or proxy, refused, connect time-out, TLS handshake
  Timeout,        // connected, but the answer did not arrive within the time limits
  Transfer,       // the answer broke off or could not be read (cut off, bad framing, redirect loop)
  TooLarge,       // the body passed max_body_bytes
  Cancelled,      // the request's CancelFlag was raised
  Setup,          // libcurl could not start or could not set the request up
  MissingModule,  // the curl module could not be loaded; error_text says why, in the user's words
};

// Plain names for logs: "none", "connect", "timeout", "transfer", "too-large",
// "cancelled", "setup", "missing-module".
const char* failure_name(HttpFailure failure);

struct HttpResponse {
  Bytes body;             // as delivered: transfer coding removed, content coding kept
  Text raw_headers;       // status line and headers of the final response, CR LF each
  Text received_cookies;  // name=value items of the Set-Cookie headers

  // What went wrong, for messages and diagnostics. body, raw_headers and
  // received_cookies are empty whenever failure is not None.
  HttpFailure failure = HttpFailure::None;
  // libcurl's own wording of the failure (English, ASCII), or for
  // MissingModule the words for the user; empty on success.
  Text error_text;
  int status = 0;                  // status code of the last response head received, 0 when none arrived
  std::size_t received_bytes = 0;  // body bytes that arrived, also of a failed exchange
};

HttpResponse http_request(HttpRequest& request);

}  // namespace lirova
