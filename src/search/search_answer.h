// From the aggregator's HTTP answer to the JSON text the result list is
// filled from. Pure: no window system involved.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "app/settings.h"
#include "http/http_request.h"
#include "search/search_request.h"
#include "text/text.h"

namespace lirova {

// Decoding never produces more than this; a larger result is a failure.
constexpr std::size_t kMaxDecodedAnswerBytes = std::size_t{64} << 20;

// The Content-Encoding codings of a raw header block, lower-cased, in the
// order they were applied ("identity" left out). Empty when there is none.
std::vector<Text> content_codings(std::string_view raw_headers);

// Undoes gzip, x-gzip and deflate (zlib-wrapped or raw). Nothing when the data
// is damaged or cut short, when the coding is unknown, or when the result would
// pass max_bytes.
std::optional<Bytes> decode_content(std::string_view body, std::string_view coding,
                                    std::size_t max_bytes = kMaxDecodedAnswerBytes);

// The answer as GBK Text: the content coding undone, then a body that is valid
// UTF-8 converted to GBK, anything else taken as GBK already. Empty Text when
// the body cannot be decoded.
Text answer_text(const HttpResponse& response, std::size_t max_bytes = kMaxDecodedAnswerBytes);

// The HttpRequest of one search: a POST of the composed body and header block
// to api_url, direct, following redirects, cookies left to the client.
HttpRequest search_http_request(const Text& keyword, const SearchState& state, const Settings& settings);

// Sends one search request and gives its answer Text (empty on any failure).
Text fetch_search_answer(const Text& keyword, const SearchState& state, const Settings& settings);

}  // namespace lirova
