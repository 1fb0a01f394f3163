/*
 * Builds the replies of the sample search endpoint from strings alone, without touching the
 * network. A form body is split and percent-decoded, its service picks a catalogue, its keyword
 * filters the songs, and the requested page of them is written out as JSON. answer_search drives
 * this path, or replaces its result with one of the deliberate failures, and compresses the body
 * last if the client accepts gzip. The functions share no mutable state, so the same arguments
 * give the same answer.
 */
#include "aggregator/answer.h"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>

#include "text/text.h"

namespace lirova::sample {
namespace {

struct FailModeName {
  std::string_view name;
  FailMode mode;
};

// Both the parser and the list of names read this table, so a new mode needs only a row here, a
// larger array size and a case in answer_search. FailMode::none has no row and can't be asked for
// by name.
constexpr std::array<FailModeName, 6> kFailModes = {{
    {"malformed", FailMode::malformed_json},
    {"500", FailMode::server_error},
    {"no-data", FailMode::no_data},
    {"empty-data", FailMode::empty_data},
    {"null", FailMode::null_json},
    {"empty-body", FailMode::empty_body},
}};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only A to Z change. Bytes of multi-byte UTF-8 characters lie outside that range, so lowering a
// string never damages them.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool contains_ignoring_ascii_case(std::string_view haystack, const std::string& lower_needle) {
  return lower(haystack).find(lower_needle) != std::string::npos;
}

// A page number as the form gives it; anything but a positive number is page 1.
int page_number(const std::string& text) {
  // Nine digits are the most that surely fit: 999999999 is below the int limit of 2147483647, so
  // the loop can't overflow.
  if (text.empty() || text.size() > 9) return 1;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 1;
    n = n * 10 + (c - '0');
  }
  return n < 1 ? 1 : n;
}

// Decodes one UTF-8 sequence at s[i]; U+FFFD and one byte for a broken one.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  char32_t cp = 0xFFFD;
  const std::size_t length = utf8_sequence(s, i, &cp);
  // Moving on by at least one byte even for broken input is what lets json_string's loop reach its
  // end.
  i += length == 0 ? 1 : length;
  return cp;
}

void put_unit(std::string& out, unsigned unit) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\u%04x", unit);
  out += buf;
}

// A few timed lines across the song's few seconds, with the tags and the
// repeated stamps real LRC files carry.
std::string sample_lyrics(const Song& song) {
  return "[ti:" + song.title + "]\n[ar:" + song.singer + "]\n[offset:0]\n[00:00.00]" + song.title +
         "\n[00:00.70]演唱：" + song.singer + "\n[00:01.40][00:02.20]la la la，" + song.title + "\n[00:01.80]" +
         "风吹过的地方\n";
}

std::string song_json(std::string_view service, std::size_t service_index, int number, const Song& song,
                      std::string_view base_url) {
  const std::string url =
      std::string(base_url) + "/song/" + std::string(service) + "/" + std::to_string(number) + ".wav";
  const std::string lrc = sample_lyrics(song);
  // The service's position and the song number together make an id unique across services: song 3
  // of the second service gets 2 * 100000 + 3 = 200003. This holds while a catalogue has fewer
  // than 100000 songs.
  const long long songid = static_cast<long long>(service_index + 1) * 100000 + number;
  return "{\"type\":" + json_string(service) + ",\"songid\":" + std::to_string(songid) +
         ",\"title\":" + json_string(song.title) + ",\"author\":" + json_string(song.singer) +
         ",\"lrc\":" + json_string(lrc) + ",\"url\":" + json_string(url) + ",\"pic\":\"\"}";
}

std::string search_json(const std::map<std::string, std::string>& form, std::string_view base_url) {
  const auto field = [&](const char* name) {
    const auto it = form.find(name);
    return it == form.end() ? std::string() : it->second;
  };
  const std::string service = field("type");
  const std::vector<Song>* songs = catalogue(service);
  // The error exists only in the JSON; the HTTP status of the answer stays 200.
  if (songs == nullptr) return "{\"code\":400,\"error\":\"unknown type\"}";

  // The loop needs no bound, because catalogue() returned a list and so the name is in
  // service_names().
  std::size_t service_index = 0;
  while (service_names()[service_index] != service) ++service_index;

  const std::vector<int> found = matching_songs(*songs, field("input"));
  // Page 3 starts at index 40, so 48 matches leave it 8 songs, and page 4 starts at 60 and gets an
  // empty array. The cast comes before the multiplication so that a huge page number isn't
  // multiplied as an int.
  const std::size_t first = static_cast<std::size_t>(page_number(field("page")) - 1) * kPageSize;
  std::string body = "{\"code\":200,\"data\":[";
  for (std::size_t k = first; k < found.size() && k < first + kPageSize; ++k) {
    if (k != first) body += ',';
    const int number = found[k];
    body += song_json(service, service_index, number, (*songs)[static_cast<std::size_t>(number - 1)], base_url);
  }
  body += "]}";
  return body;
}

}  // namespace

std::optional<FailMode> parse_fail_mode(std::string_view name) {
  for (const FailModeName& m : kFailModes) {
    if (m.name == name) return m.mode;
  }
  return std::nullopt;
}

std::string fail_mode_names() {
  std::string names;
  for (const FailModeName& m : kFailModes) {
    if (!names.empty()) names += ", ";
    names += m.name;
  }
  return names;
}

// An escape is decoded only when both digits are there, so "%41" becomes 4 * 16 + 1 = 65, the
// letter A, while "100%" and "%zz" pass through unchanged.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::map<std::string, std::string> decode_form(std::string_view body) {
  std::map<std::string, std::string> fields;
  while (!body.empty()) {
    const std::size_t amp = body.find('&');
    const std::string_view pair = body.substr(0, amp);
    // The rest is cut off before the empty pair is skipped; otherwise "a=1&&b=2" would loop
    // forever on the second ampersand.
    body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
    if (pair.empty()) continue;
    const std::size_t eq = pair.find('=');
    // Decoding comes after splitting, so an escaped %26 or %3D stays part of a name or value. A
    // pair without '=' is all name and gets an empty value.
    const std::string name = percent_decode(pair.substr(0, eq));
    fields[name] = eq == std::string_view::npos ? std::string() : percent_decode(pair.substr(eq + 1));
  }
  return fields;
}

std::vector<int> matching_songs(const std::vector<Song>& songs, std::string_view keyword_utf8) {
  const std::string needle = lower(trim_blanks(keyword_utf8));
  std::vector<int> found;
  if (!needle.empty()) {
    for (std::size_t i = 0; i < songs.size(); ++i) {
      if (contains_ignoring_ascii_case(songs[i].title, needle) ||
          contains_ignoring_ascii_case(songs[i].singer, needle)) {
        found.push_back(static_cast<int>(i + 1));
      }
    }
  }
  if (found.empty()) {
    for (std::size_t i = 0; i < songs.size(); ++i) found.push_back(static_cast<int>(i + 1));
  }
  return found;
}

std::string json_string(std::string_view utf8) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < utf8.size()) {
    const char32_t cp = next_code_point(utf8, i);
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '/': out += "\\/"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (cp < 0x20 || cp >= 0x80) {
          if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            put_unit(out, 0xD800 + static_cast<unsigned>(v >> 10));
            put_unit(out, 0xDC00 + static_cast<unsigned>(v & 0x3FF));
          } else {
            put_unit(out, static_cast<unsigned>(cp));
          }
        } else {
          out += static_cast<char>(cp);
        }
    }
  }
  out += '"';
  return out;
}

bool accepts_gzip(std::string_view accept_encoding) {
  // -1: not named; 0: refused (q=0); 1: allowed.
  int gzip = -1;
  int any = -1;
  while (!accept_encoding.empty()) {
    const std::size_t comma = accept_encoding.find(',');
    std::string_view item = accept_encoding.substr(0, comma);
    accept_encoding = comma == std::string_view::npos ? std::string_view() : accept_encoding.substr(comma + 1);
    const std::size_t semicolon = item.find(';');
    const std::string coding = lower(trim_blanks(item.substr(0, semicolon)));
    bool allowed = true;
    if (semicolon != std::string_view::npos) {
      const std::string params = lower(item.substr(semicolon + 1));
      const std::size_t q = params.find("q=");
      if (q != std::string::npos) {
        // q is zero when it holds no digit but 0.
        allowed = false;
        // Looking for a digit from 1 to 9 avoids parsing the number: "q=0.5" allows the coding
        // through its 5, while "q=0" and "q=0.000" refuse it.
        for (std::size_t k = q + 2; k < params.size() && params[k] != ';'; ++k) {
          if (params[k] >= '1' && params[k] <= '9') allowed = true;
        }
      }
    }
    if (coding == "gzip" || coding == "x-gzip") gzip = allowed ? 1 : 0;
    if (coding == "*") any = allowed ? 1 : 0;
  }
  // An entry naming gzip outranks the wildcard, so "gzip;q=0, *" refuses and "*" alone allows. An
  // empty header names neither and refuses.
  return gzip == 1 || (gzip == -1 && any == 1);
}

std::string gzip_compress(std::string_view data) {
  // Zeroing the struct leaves the allocator pointers null, which makes zlib use its own defaults.
  z_stream zs{};
  // 15 window bits plus 16 asks zlib for a gzip wrapper.
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return {};
  }
  // deflate is called just once with Z_FINISH, so the buffer must hold the whole result from the
  // start; it is trimmed to the written size afterwards.
  std::string out(deflateBound(&zs, static_cast<uLong>(data.size())) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  // Anything but Z_STREAM_END means an incomplete stream. The empty string tells answer_search to
  // send the body uncompressed.
  return rc == Z_STREAM_END ? out : std::string();
}

Answer answer_search(std::string_view form_body, std::string_view accept_encoding, std::string_view base_url,
                     FailMode fail) {
  Answer answer;
  answer.content_type = "application/json; charset=utf-8";
  switch (fail) {
    case FailMode::none: answer.body = search_json(decode_form(form_body), base_url); break;
    case FailMode::malformed_json: {
      const std::string whole = search_json(decode_form(form_body), base_url);
      // Half of the text opens an object and never closes it, so it can't parse, even when it is
      // half of the unknown-type error.
      answer.body = whole.substr(0, whole.size() / 2);
      break;
    }
    case FailMode::server_error:
      answer.status = 500;
      answer.content_type = "text/html; charset=utf-8";
      answer.body = "<html><body><h1>500 Internal Server Error</h1></body></html>\n";
      break;
    case FailMode::no_data: answer.body = "{\"code\":200}"; break;
    case FailMode::empty_data: answer.body = "{\"code\":200,\"data\":[]}"; break;
    case FailMode::null_json: answer.body = "null"; break;
    case FailMode::empty_body: break;
  }
  // The HTML error page is left to the HTTP server, which compresses text/*
  // itself; compressing it here too would encode it twice.
  const bool is_json = answer.status == 200;
  // An empty body must skip compression: gzip turns nothing into a header and trailer, and the
  // empty-body mode would no longer send an empty body.
  if (is_json && !answer.body.empty() && accepts_gzip(accept_encoding)) {
    std::string packed = gzip_compress(answer.body);
    if (!packed.empty()) {
      // The body and its encoding label change together, so a failed compression leaves a plain
      // body without a label.
      answer.body = std::move(packed);
      answer.content_encoding = "gzip";
    }
  }
  return answer;
}

}  // namespace lirova::sample
