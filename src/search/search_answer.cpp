/*
 * Turns one HTTP exchange with the search service into result rows or a classified failure.
 * run_search makes the transfer, and read_search_answer starts from a response the caller already
 * has; both go through read_answer. There the transfer's outcome and the status are judged first,
 * then answer_text undoes the content codings and converts the charset, and read_answer_rows reads
 * the JSON. The response is moved along this path so that a large body can be freed early. Both
 * entry points turn an exception into an unreadable result.
 */
#include "search/search_answer.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <utility>

#include "diagnostics/diagnostics.h"
#include "http/url.h"
#include "json/json_document.h"
#include "json/json_text.h"

namespace lirova {
namespace {

// A CR is taken off the back only: header lines are cut at LF, so the CR of a CR LF pair is left
// at the end of the line.
std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// DataError and TooLarge are kept apart because decode_content tries again as raw deflate after
// the first but gives up after the second.
enum class InflateResult { Ok, DataError, TooLarge };

// window_bits as for inflateInit2: 15 + 32 detects a gzip or zlib wrapper,
// -15 reads raw deflate.
InflateResult inflate_all(std::string_view in, int window_bits, std::size_t max_bytes, Bytes& out) {
  // Zeroed fields select zlib's default allocators, and avail_in of 0 makes the first pass of the
  // loop below load input.
  z_stream stream{};
  if (inflateInit2(&stream, window_bits) != Z_OK) return InflateResult::DataError;

  out.clear();
  char buffer[64 * 1024];
  std::size_t consumed = 0;
  InflateResult result = InflateResult::DataError;
  for (;;) {
    // New input is loaded only once zlib has used up the last piece; doing it earlier would skip
    // the bytes still waiting in next_in.
    if (stream.avail_in == 0 && consumed < in.size()) {
      // zlib counts input in uInt; feed larger inputs piecewise.
      const std::size_t piece = std::min<std::size_t>(in.size() - consumed, UINT_MAX);
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + consumed));
      stream.avail_in = static_cast<uInt>(piece);
      consumed += piece;
    }
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    const int rc = inflate(&stream, Z_NO_FLUSH);
    const std::size_t produced = sizeof buffer - stream.avail_out;
    // out.size() never passes max_bytes, so the subtraction cannot wrap. With a limit of 100000, a
    // first pass of 65536 bytes leaves room for 34464; a second pass producing 40000 ends as
    // TooLarge before anything is appended.
    if (produced > max_bytes - out.size()) {
      result = InflateResult::TooLarge;
      break;
    }
    out.append(buffer, produced);
    if (rc == Z_STREAM_END) {
      result = InflateResult::Ok;
      break;
    }
    // Z_BUF_ERROR: no progress possible, the stream was cut short.
    if (rc != Z_OK) break;
  }
  inflateEnd(&stream);
  // Bytes inflated before a failure are dropped, so a caller never gets part of a body.
  if (result != InflateResult::Ok) out.clear();
  return result;
}

}  // namespace

// Lines without a colon, such as the status line, are passed over. Repeated headers add to the
// same list in the order met: "Content-Encoding: deflate, gzip" gives deflate, then gzip.
std::vector<Text> content_codings(std::string_view raw_headers) {
  std::vector<Text> codings;
  constexpr std::string_view kName = "content-encoding";
  std::size_t start = 0;
  while (start < raw_headers.size()) {
    std::size_t end = raw_headers.find('\n', start);
    if (end == std::string_view::npos) end = raw_headers.size();
    const std::string_view line = raw_headers.substr(start, end - start);
    // When the last line has no LF, this puts start one past the size, which ends the loop.
    start = end + 1;

    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    if (to_lower(trim_blanks(line.substr(0, colon))) != kName) continue;
    for (const Text& piece : split(line.substr(colon + 1), ",")) {
      const Text coding = to_lower(trim_blanks(piece));
      if (!coding.empty() && coding != "identity") codings.push_back(coding);
    }
  }
  return codings;
}

// The coding's name only decides whether to try at all; the wrapper is found from the data. The
// raw attempt starts over from the beginning of body, as inflate_all clears out first.
std::optional<Bytes> decode_content(std::string_view body, std::string_view coding, std::size_t max_bytes) {
  if (coding != "gzip" && coding != "x-gzip" && coding != "deflate") return std::nullopt;
  Bytes out;
  switch (inflate_all(body, 15 + 32, max_bytes, out)) {
    case InflateResult::Ok: return out;
    case InflateResult::TooLarge: return std::nullopt;
    case InflateResult::DataError: break;
  }
  // Some servers send "deflate" without the zlib wrapper.
  if (inflate_all(body, -15, max_bytes, out) == InflateResult::Ok) return out;
  return std::nullopt;
}

namespace {

// The body with its content codings undone; nothing, with the reason in why,
// when that cannot be done within max_bytes.
std::optional<Bytes> decoded_body(const HttpResponse& response, std::size_t max_bytes, Text& why) {
  const std::vector<Text> codings = content_codings(response.raw_headers);
  if (codings.empty()) {
    // The limit holds for a body that came without a coding too.
    if (response.body.size() <= max_bytes) return response.body;
    why = "body larger than " + decimal(static_cast<long long>(max_bytes)) + " bytes";
    return std::nullopt;
  }
  // Codings are listed in the order applied; undo the last one first.
  Bytes body;
  // current views the response's own body for the first step and the last decoded body after that.
  // For "deflate, gzip" the gzip layer is undone from response.body, then the deflate layer from
  // body.
  std::string_view current = response.body;
  for (auto it = codings.rbegin(); it != codings.rend(); ++it) {
    std::optional<Bytes> decoded = decode_content(current, *it, max_bytes);
    if (!decoded) {
      why = "content coding \"" + left(*it, 32) + "\" not undone: unknown, damaged, cut short or over " +
            decimal(static_cast<long long>(max_bytes)) + " bytes";
      return std::nullopt;
    }
    // The input that current views is replaced here, which is sound only because decoding has
    // finished with it; current must be pointed at the new body before the next step.
    body = std::move(*decoded);
    current = body;
  }
  return body;
}

// JSON travels as UTF-8; a body that is not UTF-8 is taken as GBK already.
Text text_of(const Bytes& body) { return is_valid_utf8(body) ? utf8_to_gbk(body) : body; }

}  // namespace

Text answer_text(HttpResponse response, std::size_t max_bytes, Text* why, std::size_t* decoded_bytes) {
  Text failure;
  std::optional<Bytes> body = decoded_body(response, max_bytes, failure);
  // Swapping with a temporary gives the memory back at once, where clear() could keep the
  // capacity. decoded_body returned bytes of its own, so nothing views this buffer any more.
  Bytes().swap(response.body);
  if (!body) {
    // An empty body also gives empty Text, so a caller tells failure from emptiness by why, as
    // read_answer does.
    if (why != nullptr) *why = std::move(failure);
    return Text();
  }
  if (decoded_bytes != nullptr) *decoded_bytes = body->size();
  Text text = text_of(*body);
  body.reset();
  return text;
}

// The composed headers carry a Content-Length counted from the composed body, so the two must be
// sent together and unchanged.
HttpRequest search_http_request(const Text& keyword, const SearchState& state, const Settings& settings) {
  const SearchRequest composed =
      compose_search_request(keyword, state, settings.api_host, settings.api_origin, settings.api_referer);
  HttpRequest request;
  request.url = settings.api_url;
  request.method = kMethodPost;
  request.post_text = composed.body;
  request.cookies = std::nullopt;
  request.headers = composed.headers;
  request.no_redirect = false;
  request.post_bytes.clear();
  request.proxy = settings.proxy;
  request.total_timeout_s = state.time_limit_s;
  request.low_speed_time_s = state.time_limit_s;
  // Connecting may not take longer than the whole search: with a limit of 30, a connect timeout of
  // 60 becomes 30 and one of 10 stays.
  request.connect_timeout_s = std::min<long>(request.connect_timeout_s, state.time_limit_s);
  return request;
}

}  // namespace lirova

namespace lirova {

namespace {

// Works in stages, each of which returns early with its own SearchFailure; rows are filled only
// when all have passed. The transfer's own account is copied first, so early returns carry it as
// well.
SearchResult read_answer(HttpResponse response, const Text& url, const std::shared_ptr<CancelFlag>& cancel) {
  SearchResult result;
  result.http_failure = response.failure;
  result.http_status = response.status;
  result.error_text = response.error_text;
  switch (response.failure) {
    case HttpFailure::None: break;
    case HttpFailure::Cancelled: result.failure = SearchFailure::Cancelled; return result;
    case HttpFailure::Connect:
    case HttpFailure::Setup: result.failure = SearchFailure::Connect; return result;
    case HttpFailure::MissingModule: result.failure = SearchFailure::MissingModule; return result;
    case HttpFailure::Timeout: result.failure = SearchFailure::NoAnswer; return result;
    case HttpFailure::Transfer:
    case HttpFailure::TooLarge: result.failure = SearchFailure::Unreadable; return result;
  }
  // Transfer failures are reported where they happen, in http_request.
  const std::size_t received = response.received_bytes;
  // Messages are put together in GBK, like url, and converted to UTF-8 as a whole. Callers ask
  // diagnostics::enabled first, which spares building a message nobody records.
  const auto report = [&](const Text& why) {
    diagnostics::report(diagnostics::Area::Search,
                        gbk_to_utf8("POST " + url_for_logs(url) + ": " + why + "; " +
                                    decimal(static_cast<long long>(received)) + " bytes received"));
  };
  if (response.status < 200 || response.status > 299) {
    if (diagnostics::enabled(diagnostics::Area::Search)) report("HTTP status " + decimal(response.status));
    result.failure = SearchFailure::HttpStatus;
    return result;
  }
  Text why;
  std::size_t decoded_size = 0;
  const Text text = answer_text(std::move(response), kMaxDecodedAnswerBytes, &why, &decoded_size);
  if (!why.empty()) {
    if (diagnostics::enabled(diagnostics::Area::Search)) report("answer not decoded: " + why);
    result.failure = SearchFailure::Unreadable;
    return result;
  }

  // Without a cancel flag this never asks to stop. It holds cancel by reference, so it must not
  // outlive this call.
  const JsonStop stop = [&cancel] { return cancel && cancel->cancelled(); };
  AnswerRows answer = read_answer_rows(text, kMaxRowsPerPage, stop);
  switch (answer.reading) {
    case AnswerReading::Rows: break;
    case AnswerReading::Stopped: result.failure = SearchFailure::Cancelled; return result;
    case AnswerReading::TooLarge:
      if (diagnostics::enabled(diagnostics::Area::Search)) {
        report("answer too large to read (its arrays and objects in songs' fields pass " +
               decimal(static_cast<long long>(kMaxCellValues)) + " values, or memory ran out), " +
               decimal(static_cast<long long>(decoded_size)) + " bytes decoded");
      }
      result.failure = SearchFailure::Unreadable;
      return result;
    case AnswerReading::NotJson:
      if (diagnostics::enabled(diagnostics::Area::Search)) {
        // The text is parsed again just to word the report. No error from json_error means the
        // text was valid JSON after all, which leaves null as the reason it was refused.
        const Text json_why = json_error(gbk_to_utf8(text), JsonDocument::kMaxDepth);
        report("answer is not a JSON text (" + (json_why.empty() ? Text("null") : json_why) + "), " +
               decimal(static_cast<long long>(decoded_size)) + " bytes decoded");
      }
      result.failure = SearchFailure::Unreadable;
      return result;
  }
  // A cut list is still a success: failure stays None and the rows kept are handed over.
  if (answer.cut && diagnostics::enabled(diagnostics::Area::Search)) {
    report("answer holds more than " + decimal(static_cast<long long>(kMaxRowsPerPage)) + " songs; the first " +
           decimal(static_cast<long long>(kMaxRowsPerPage)) + " are listed");
  }
  result.rows = std::move(answer.rows);
  result.cut = answer.cut;
  return result;
}

SearchResult read_search(HttpRequest& request) {
  return read_answer(http_request(request), request.url, request.cancel);
}

}  // namespace

// A fresh result replaces whatever was half built when an exception came, so its HTTP fields are
// back at their defaults.
SearchResult read_search_answer(HttpResponse response, const Text& url, const std::shared_ptr<CancelFlag>& cancel) {
  try {
    return read_answer(std::move(response), url, cancel);
  } catch (...) {
    SearchResult result;
    result.failure = SearchFailure::Unreadable;
    return result;
  }
}

SearchResult run_search(HttpRequest request) {
  try {
    return read_search(request);
  } catch (...) {
    // Out of memory somewhere between the transfer and the rows.
    try {
      // Reporting may itself need memory; its own try keeps a second exception from leaving
      // run_search.
      diagnostics::report(diagnostics::Area::Search, "search answer not read: out of memory");
    } catch (...) {
    }
    SearchResult result;
    result.failure = SearchFailure::Unreadable;
    return result;
  }
}

// A status of 503 gives "搜索服务出错（HTTP 503）". For MissingModule the words come from error_text, so
// the result must carry it over from the response.
Text failure_cause(const SearchResult& result) {
  switch (result.failure) {
    case SearchFailure::None:
    case SearchFailure::Cancelled: return Text();
    case SearchFailure::Connect: return gbk("无法连接到搜索服务");
    case SearchFailure::HttpStatus: return gbk("搜索服务出错（HTTP ") + decimal(result.http_status) + gbk("）");
    case SearchFailure::Unreadable: return gbk("搜索服务的回答无法读取");
    case SearchFailure::NoAnswer: return gbk("搜索服务没有回应");
    case SearchFailure::MissingModule: return result.error_text;
  }
  return Text();
}

// None and Cancelled are tested here because failure_cause gives them empty Text, and the prefix
// would otherwise stand alone.
Text failure_text(const SearchResult& result) {
  if (result.failure == SearchFailure::None || result.failure == SearchFailure::Cancelled) return Text();
  return gbk("没找到：") + failure_cause(result);
}

}  // namespace lirova
