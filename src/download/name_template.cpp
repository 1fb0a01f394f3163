/*
 * Builds a song's relative path from a name template. The template is split at its slashes first,
 * then each piece has its placeholders filled in and is made fit to be a file name. That order
 * keeps a slash inside a title or singer from opening another folder. Folders that come out empty
 * are dropped, while the last piece always yields a name.
 */
#include "download/name_template.h"

#include <array>
#include <cctype>
#include <vector>

#include "download/download_name.h"
#include "text/text.h"

namespace lirova {
namespace {

constexpr std::size_t kMaxComponentBytes = 255;

bool refused_in_name(char32_t cp) {
  switch (cp) {
    case U'/':
    case U'\\':
    case U':':
    case U'*':
    case U'?':
    case U'"':
    case U'<':
    case U'>':
    case U'|': return true;
    default: return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
  }
}

std::string replace_refused(std::string_view text) { return replace_unfit(text, refused_in_name); }

// Windows drops trailing dots and spaces, and a leading dot hides a file.
std::string_view trimmed(std::string_view s) {
  // A text of only dots and spaces becomes empty, so neither "." nor ".." can survive as a path
  // component.
  const auto first = s.find_first_not_of(" .");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" .") - first + 1);
}

// The longest prefix of well-formed UTF-8 that fits max_bytes.
std::string_view utf8_prefix(std::string_view s, std::size_t max_bytes) {
  if (s.size() <= max_bytes) return s;
  // s[end] is the first byte cut off; while it continues a character, the cut moves back. "aé" is
  // 3 bytes: with max_bytes 2 the cut falls inside é, so end drops to 1 and "a" remains.
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

std::string expand(std::string_view piece, const NameFields& fields) {
  std::string out;
  for (std::size_t i = 0; i < piece.size();) {
    if (piece[i] == '{') {
      const std::size_t close = piece.find('}', i);
      if (close != std::string_view::npos) {
        const std::string_view name = piece.substr(i + 1, close - i - 1);
        const std::string* value = name == "singer"    ? &fields.singer
                                   : name == "title"   ? &fields.title
                                   : name == "service" ? &fields.service
                                                       : nullptr;
        if (value != nullptr) {
          out += *value;
          i = close + 1;
          continue;
        }
      }
    }
    // An unknown or unclosed placeholder stays as written, one byte at a time, so "{x{title}"
    // still gets its title. Inserted values are not scanned again: a title containing "{singer}"
    // keeps it literally.
    out += piece[i++];
  }
  return out;
}

}  // namespace

bool is_reserved_device_name(std::string_view name) {
  // Windows matches the part before the first dot, trailing spaces ignored.
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  std::string upper(base);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  static constexpr std::array<std::string_view, 6> kPlain{"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const std::string_view reserved : kPlain)
    if (upper == reserved) return true;
  if (upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '0' && upper[3] <= '9')
    return true;
  // COM¹, COM², COM³ (and LPT) are reserved as well.
  return upper.size() == 5 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
         (upper.substr(3) == "\xC2\xB9" || upper.substr(3) == "\xC2\xB2" || upper.substr(3) == "\xC2\xB3");
}

std::string safe_path_component(std::string_view text, std::size_t max_bytes) {
  const std::string clean = replace_refused(text);
  // Trimmed again after the cut, which may leave a dot or space at the end. The result can be
  // empty, and callers must handle that.
  std::string part(trimmed(utf8_prefix(trimmed(clean), max_bytes)));
  if (!is_reserved_device_name(part)) return part;
  // The part before the first dot is at most 7 bytes, so cutting one byte
  // more for the '_' leaves the name reserved and the mark fits.
  part = std::string(trimmed(utf8_prefix(trimmed(clean), max_bytes - 1)));
  const std::size_t dot = part.find('.');
  // The mark goes before the first dot because only that part is matched: "con.txt" becomes
  // "con_.txt", whereas "con.txt_" would still be reserved.
  part.insert(dot == std::string::npos ? part.size() : dot, "_");
  return part;
}

std::string templated_song_path(std::string_view name_template, const NameFields& fields, std::string_view extension) {
  if (name_template.find_first_not_of("/ .") == std::string_view::npos) name_template = kDefaultNameTemplate;
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0;;) {
    const std::size_t slash = name_template.find('/', start);
    // For the last piece slash is npos, and substr clamps the huge count to the rest of the
    // template.
    pieces.push_back(name_template.substr(start, slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  std::string path;
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    const std::string folder = safe_path_component(expand(pieces[i], fields), kMaxComponentBytes);
    if (folder.empty()) continue;
    path += folder;
    path += '/';
  }
  // Room never falls below 8 bytes, enough for the longest plain device name, CONOUT$ (7 bytes),
  // and its underscore.
  const std::size_t room = kMaxSavedNameBytes > extension.size() + 8 ? kMaxSavedNameBytes - extension.size() : 8;
  std::string stem = safe_path_component(expand(pieces.back(), fields), room);
  // Reached when the template ends in a slash, or when its fields leave only dots and spaces.
  if (stem.empty()) stem = "download";
  path += stem;
  path += extension;
  return path;
}

}  // namespace lirova
