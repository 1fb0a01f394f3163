#include "search/search_answer.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace lirova {
namespace {

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

enum class InflateResult { Ok, DataError, TooLarge };

// window_bits as for inflateInit2: 15 + 32 detects a gzip or zlib wrapper,
// -15 reads raw deflate.
InflateResult inflate_all(std::string_view in, int window_bits, std::size_t max_bytes, Bytes& out) {
  z_stream stream{};
  if (inflateInit2(&stream, window_bits) != Z_OK) return InflateResult::DataError;

  out.clear();
  char buffer[64 * 1024];
  std::size_t consumed = 0;
  InflateResult result = InflateResult::DataError;
  for (;;) {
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
  if (result != InflateResult::Ok) out.clear();
  return result;
}

}  // namespace

std::vector<Text> content_codings(std::string_view raw_headers) {
  std::vector<Text> codings;
  constexpr std::string_view kName = "content-encoding";
  std::size_t start = 0;
  while (start < raw_headers.size()) {
    std::size_t end = raw_headers.find('\n', start);
    if (end == std::string_view::npos) end = raw_headers.size();
    const std::string_view line = raw_headers.substr(start, end - start);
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

std::optional<Bytes> decode_content(std::string_view body, std::string_view coding, std::size_t max_bytes) {
  if (coding != "gzip" && coding != "x-gzip" && coding != "deflate") return std::nullopt;
  Bytes out;
  switch (inflate_all(body, 15 + 32, max_bytes, out)) {
    case InflateResult::Ok:
      return out;
    case InflateResult::TooLarge:
      return std::nullopt;
    case InflateResult::DataError:
      break;
  }
  // Some servers send "deflate" without the zlib wrapper.
  if (inflate_all(body, -15, max_bytes, out) == InflateResult::Ok) return out;
  return std::nullopt;
}

Text answer_text(const HttpResponse& response, std::size_t max_bytes) {
  const std::vector<Text> codings = content_codings(response.raw_headers);
  Bytes body;
  if (codings.empty()) {
    if (response.body.size() > max_bytes) return {};
    body = response.body;
  } else {
    // Codings are listed in the order applied; undo the last one first.
    std::string_view current = response.body;
    for (auto it = codings.rbegin(); it != codings.rend(); ++it) {
      std::optional<Bytes> decoded = decode_content(current, *it, max_bytes);
      if (!decoded) return {};
      body = std::move(*decoded);
      current = body;
    }
  }
  // JSON travels as UTF-8; a body that is not UTF-8 is taken as GBK already.
  if (is_valid_utf8(body)) return utf8_to_gbk(body);
  return body;
}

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
  request.proxy.clear();
  return request;
}

Text fetch_search_answer(const Text& keyword, const SearchState& state, const Settings& settings) {
  HttpRequest request = search_http_request(keyword, state, settings);
  return answer_text(http_request(request));
}

}  // namespace lirova
