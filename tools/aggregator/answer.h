// Answers of the sample aggregator's search endpoint, as plain values so that
// tests can check them without a network.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aggregator/catalogue.h"

namespace lirova::sample {

constexpr int kPageSize = 20;

// Ways to answer every search badly, for testing a client.
enum class FailMode { none, malformed_json, server_error, no_data, empty_data, null_json, empty_body };

// "malformed", "500", "no-data", "empty-data", "null", "empty-body".
std::optional<FailMode> parse_fail_mode(std::string_view name);
std::string fail_mode_names();

// application/x-www-form-urlencoded: '+' is a space, %XX a byte; a broken
// escape stays as it is. The last of repeated names wins.
std::string percent_decode(std::string_view text);
std::map<std::string, std::string> decode_form(std::string_view body);

// 1-based catalogue numbers of the songs whose title or singer holds the
// keyword (ASCII letters in any case). When nothing matches, or the keyword is
// blank, every song of the catalogue.
std::vector<int> matching_songs(const std::vector<Song>& songs, std::string_view keyword_utf8);

// A JSON string literal written as PHP's json_encode does: non-ASCII as \uXXXX
// escapes and '/' as "\/".
std::string json_string(std::string_view utf8);

// Whether an Accept-Encoding value allows gzip (q=0 refuses it).
bool accepts_gzip(std::string_view accept_encoding);
std::string gzip_compress(std::string_view data);

struct Answer {
  int status = 200;
  std::string content_type;
  std::string content_encoding;  // "gzip" or empty
  std::string body;
};

// The answer to POST / with the given form body. Song addresses start with
// base_url, e.g. "http://127.0.0.1:8080".
Answer answer_search(std::string_view form_body, std::string_view accept_encoding, std::string_view base_url,
                     FailMode fail);

}  // namespace lirova::sample
