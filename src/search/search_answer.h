// From the aggregator's HTTP answer to the JSON text the result list is
// filled from. Pure: no window system involved.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "http/http_request.h"
#include "music/settings.h"
#include "search/answer_rows.h"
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

// The answer as GBK Text, as a search reads it: the content coding undone,
// then a body that is valid UTF-8 converted to GBK, anything else taken as GBK
// already. Empty Text when the body cannot be decoded within max_bytes; why
// (when given) then says so; decoded_bytes (when given) is the body's size
// once decoded. Each form of a large body goes as soon as the next is made.
Text answer_text(HttpResponse response, std::size_t max_bytes = kMaxDecodedAnswerBytes, Text* why = nullptr,
                 std::size_t* decoded_bytes = nullptr);

// The HttpRequest of one search: a POST of the composed body and header block
// to api_url through the proxy setting (direct when empty), following
// redirects, cookies left to the client, ended after state.time_limit_s.
HttpRequest search_http_request(const Text& keyword, const SearchState& state, const Settings& settings);

// Why a search gave no rows; each has its own words for the user.
enum class SearchFailure {
  None,
  Connect,        // no connection to the aggregator (or its proxy)
  HttpStatus,     // the aggregator answered with a status other than 2xx
  Unreadable,     // the answer broke off, was too large, or is not a JSON text
  NoAnswer,       // the time limit ran out
  MissingModule,  // the program's curl module could not be loaded; error_text names it
  Cancelled,      // superseded or abandoned: nobody waits for it
};

struct SearchResult {
  SearchFailure failure = SearchFailure::None;
  std::vector<Song> rows;  // one per element of the answer's data array, in order; service left empty
  bool cut = false;        // the answer held more rows than kMaxRowsPerPage; the first are listed
  // The transfer's own account, for diagnostics.
  HttpFailure http_failure = HttpFailure::None;
  int http_status = 0;
  Text error_text;
};

// Sends the request and reads its answer into rows. Blocks; safe on any
// thread, as it touches nothing but its argument. The request's cancel flag
// also ends the reading of the answer. Never throws: running out of memory
// makes the answer unreadable.
SearchResult run_search(HttpRequest request);

// What run_search does once the transfer is over: the answer's status,
// content coding, charset and JSON read into rows. url names the request in
// diagnostics; a raised cancel flag ends the reading. Never throws.
SearchResult read_search_answer(HttpResponse response, const Text& url = {},
                                const std::shared_ptr<CancelFlag>& cancel = {});

// Why a search failed, in the user's words ("无法连接到搜索服务"). Empty for
// None and Cancelled.
Text failure_cause(const SearchResult& result);
// The words for a failed search, "没找到" first and then the cause, as in
// "没找到：无法连接到搜索服务". Empty for None and Cancelled.
Text failure_text(const SearchResult& result);

}  // namespace lirova
