// One complete HTTP/1.1 exchange over libcurl.
#pragma once

#include <cstddef>
#include <optional>

#include "text/text.h"

namespace lirova {

// Request method codes; any other code counts as kMethodGet.
inline constexpr int kMethodGet = 0;
inline constexpr int kMethodPost = 1;
inline constexpr int kMethodHead = 2;

struct HttpRequest {
  Text url;                    // "http://" or "https://" URL
  int method = kMethodGet;     // kMethodGet, kMethodPost or kMethodHead
  Text post_text;              // body as text, used when post_bytes is empty
  std::optional<Text> cookies; // present: the caller manages cookies; merged afterwards
  Text headers;                // extra lines joined by CR LF; completed with default lines
  bool no_redirect = false;
  Bytes post_bytes;            // body as bytes; filled from post_text for POST and HEAD
  Text proxy;                  // host:port, empty for a direct connection
  long connect_timeout_s = 10;
  long low_speed_time_s = 30;  // abort when under 1 byte/s for this long
  long total_timeout_s = 120;  // the whole exchange; a trickling body passes the speed floor
  std::size_t max_body_bytes = 64u << 20;  // larger bodies come back empty
};

struct HttpResponse {
  Bytes body;             // as delivered: transfer coding removed, content coding kept
  Text raw_headers;       // status line and headers of the final response, CR LF each
  Text received_cookies;  // name=value items of the Set-Cookie headers
};

HttpResponse http_request(HttpRequest& request);

}  // namespace lirova
