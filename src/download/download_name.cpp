/*
 * Names a saved song in separate steps: an extension is chosen from the response, a stem is made
 * fit for a directory entry, and a free variant of the name is searched for. Both naming steps end
 * in fit(), which shortens the stem and leaves the tail whole, so the extension and a counter
 * survive in a long name. Nothing here keeps state or looks at the disk.
 */
#include "download/download_name.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "text/text.h"

namespace lirova {
namespace {

// The cast to unsigned char is needed because std::tolower is undefined for the negative values a
// plain char can hold.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool unfit_in_name(char32_t cp) { return cp == U'/' || cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

// The longest prefix of a well-formed UTF-8 string that fits max_bytes
// without splitting a character.
std::string_view utf8_prefix(std::string_view s, std::size_t max_bytes) {
  if (s.size() <= max_bytes) return s;
  // s[end] is the first byte left out; while it is a continuation byte, the cut is inside a
  // character. With three-byte characters and max_bytes 4, end moves back from 4 to 3.
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

std::string fit(std::string_view stem, std::string_view tail) {
  // With ".mp3" the stem may take 246 bytes. A tail of 250 bytes or more leaves no room for the
  // stem and is itself not cut.
  const std::size_t room = tail.size() < kMaxSavedNameBytes ? kMaxSavedNameBytes - tail.size() : 0;
  std::string name(utf8_prefix(stem, room));
  name += tail;
  return name;
}

// The last segment of the address's path, without query or fragment.
std::string_view last_path_segment(std::string_view url) {
  const auto scheme_end = url.find("://");
  std::string_view rest = scheme_end == std::string_view::npos ? url : url.substr(scheme_end + 3);
  // The query goes before the last '/' is looked for, since a query may contain slashes of its
  // own.
  rest = rest.substr(0, rest.find_first_of("?#"));
  const auto path_start = rest.find('/');
  // Without a path there is no segment, so a dot in the host name is not taken for an extension.
  if (path_start == std::string_view::npos) return {};
  rest = rest.substr(path_start);
  return rest.substr(rest.rfind('/') + 1);
}

std::string extension_of_path(std::string_view url) {
  const std::string_view segment = last_path_segment(url);
  const auto dot = segment.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  // Only audio extensions: a dynamic address such as "get.php?id=1" says
  // nothing about the file it serves.
  static constexpr std::array<std::string_view, 14> kAudio{"mp3", "m4a", "aac", "flac", "ogg", "oga", "opus",
                                                           "wav", "wma", "ape", "webm", "mp4", "amr", "mka"};
  const std::string ext = ascii_lower(segment.substr(dot + 1));
  if (std::find(kAudio.begin(), kAudio.end(), ext) == kAudio.end()) return {};
  return "." + ext;
}

std::string extension_of_type(std::string_view content_type) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 23> kTypes{{
      {"audio/mpeg", ".mp3"},     {"audio/mp3", ".mp3"},   {"audio/mpeg3", ".mp3"},     {"audio/x-mpeg", ".mp3"},
      {"audio/x-mp3", ".mp3"},    {"audio/mp4", ".m4a"},   {"audio/x-m4a", ".m4a"},     {"audio/m4a", ".m4a"},
      {"audio/aac", ".aac"},      {"audio/x-aac", ".aac"}, {"audio/aacp", ".aac"},      {"audio/flac", ".flac"},
      {"audio/x-flac", ".flac"},  {"audio/ogg", ".ogg"},   {"application/ogg", ".ogg"}, {"audio/opus", ".opus"},
      {"audio/wav", ".wav"},      {"audio/x-wav", ".wav"}, {"audio/wave", ".wav"},      {"audio/vnd.wave", ".wav"},
      {"audio/x-ms-wma", ".wma"}, {"audio/x-ape", ".ape"}, {"audio/webm", ".webm"},
  }};
  // Parameters, blanks and case are dropped before the lookup: "Audio/MPEG; x=1" is looked up as
  // "audio/mpeg".
  std::string_view type = content_type.substr(0, content_type.find(';'));
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
  const std::string lowered = ascii_lower(type);
  for (const auto& [name, ext] : kTypes)
    if (lowered == name) return std::string(ext);
  return {};
}

}  // namespace

std::string download_extension(std::string_view content_type, std::string_view url) {
  if (std::string ext = extension_of_type(content_type); !ext.empty()) return ext;
  if (std::string ext = extension_of_path(url); !ext.empty()) return ext;
  return ".mp3";
}

std::string replace_unfit(std::string_view text, bool (*unfit)(char32_t)) {
  std::string clean;
  clean.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    // A length of 0 means invalid UTF-8: cp is then not consulted, and the loop moves on by one
    // byte, so it cannot stall and picks up at the next valid character.
    const std::size_t length = utf8_sequence(text, i, &cp);
    if (length == 0 || unfit(cp)) {
      clean += '_';
      i += length == 0 ? 1 : length;
    } else {
      clean.append(text.substr(i, length));
      i += length;
    }
  }
  return clean;
}

std::string safe_file_name(std::string_view stem, std::string_view extension) {
  // The order counts: trimming comes before the dots, so " ..a" becomes "..a" and then "__a". A
  // tab has already become '_' and is not trimmed.
  std::string clean = replace_unfit(stem, unfit_in_name);
  const auto first = clean.find_first_not_of(' ');
  clean = first == std::string::npos ? std::string() : clean.substr(first, clean.find_last_not_of(' ') - first + 1);
  if (clean.empty()) clean = "download";
  for (char& c : clean) {
    if (c != '.') break;
    c = '_';
  }
  return fit(clean, extension);
}

std::string unique_file_name(std::string_view file_name, const std::function<bool(const std::string&)>& taken) {
  std::string name(file_name);
  if (!taken(name)) return name;
  const auto dot = file_name.rfind('.');
  const bool has_extension = dot != std::string_view::npos && dot != 0;
  const std::string_view stem = has_extension ? file_name.substr(0, dot) : file_name;
  const std::string_view extension = has_extension ? file_name.substr(dot) : std::string_view();
  for (int n = 2; n <= 9999; ++n) {
    // The counter belongs to the tail, so shortening cannot cut it off: " (2).mp3" takes 8 bytes
    // and leaves 242 for the stem.
    name = fit(stem, " (" + std::to_string(n) + ")" + std::string(extension));
    if (!taken(name)) return name;
  }
  return {};
}

std::string lyrics_path_for(const std::string& song_path) {
  const std::size_t slash = song_path.rfind('/');
  const std::size_t dot = song_path.rfind('.');
  // The dot must lie in the last segment and not open it: "/m.x/a" becomes "/m.x/a.lrc", and
  // "/m/.a" becomes "/m/.a.lrc".
  const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (has_extension ? song_path.substr(0, dot) : song_path) + ".lrc";
}

}  // namespace lirova
