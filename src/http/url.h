// URL and header text utilities. Positions are 1-based; nothing here fails:
// a missing piece yields empty Text or a default.
#pragma once

#include <optional>
#include <string_view>

#include "text/text.h"

namespace lirova {

// The text between the first start delimiter at or after start_pos and the
// first end delimiter behind it. "#引号" in a delimiter stands for a double quote.
Text text_between(std::string_view text, std::string_view start_delimiter, std::string_view end_delimiter,
                  int start_pos = 1, bool ignore_case = false);
// Everything behind the first colon, trimmed.
Text header_value(std::string_view text);
// Lower-cased host; suffix_dots switches to counting mode.
Text url_host(std::string_view url, bool main_domain = false, bool keep_port = false,
              std::optional<int> suffix_dots = std::nullopt);
int url_port(std::string_view url);
// Path and query, "/" when there is none.
Text url_path(std::string_view url);
// True for an address whose scheme is http or https, in any letter case: the
// only addresses played, downloaded, opened or configured.
bool is_web_address(std::string_view url);
// "user:password" of a URL of any scheme, without the "@"; empty when absent.
Text url_user_info(std::string_view url);
// The password in it alone; empty when absent.
Text url_password(std::string_view url);
// The URL without "user:password@"; anything without "://" as it is.
Text url_without_user_info(std::string_view url);
// The URL as a log line may show it: without "user:password@", and a query
// (which may carry a token) cut to "?...". Of any address but an http or
// https one only the scheme is shown, as "data:...".
Text url_for_logs(std::string_view url);

// An "http://" or "https://" URL taken apart as RFC 3986 reads it, for the
// request itself: the utilities above cut a bracketed IPv6 host at its first
// colon, take "user:password@" for the host and keep a query that follows the
// host in the host.
struct HttpUrl {
  bool secure = false;
  Text user_info;  // "user:password" without the "@"; empty when absent
  Text host;       // lower-cased; an IPv6 literal keeps its brackets
  int port = 0;    // as written, else 80 or 443
  Text path;       // "/" when absent, query kept, fragment dropped
};

// Nothing for another scheme, a blank or control byte, an empty host, a
// malformed IPv6 literal or a port that is not 1 to 65535.
std::optional<HttpUrl> split_http_url(std::string_view url);

}  // namespace lirova
