#include "library/list_files.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

namespace lirova {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::size_t kMaxServiceBytes = 32;

// Valid UTF-8, each bad byte replaced by U+FFFD.
std::string repaired_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 16);
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = utf8_sequence(bytes, i);
    if (length == 0) {
      out += kReplacement;
      ++i;
    } else {
      out.append(bytes.substr(i, length));
      i += length;
    }
  }
  return out;
}

// A title or singer: on one line, no control characters, trimmed, cut at a
// character's end.
Text name_text(std::string_view utf8) {
  std::string line = repaired_utf8(utf8.substr(0, kMaxImportedNameBytes + 4));
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  std::size_t end = 0;
  while (end < line.size()) {
    const std::size_t length = std::max<std::size_t>(utf8_sequence(line, end), 1);
    if (end + length > kMaxImportedNameBytes) break;
    end += length;
  }
  line.resize(end);
  return trim(utf8_to_gbk(line));
}

// Lyrics keep their lines; other control characters (NUL among them) go.
Text lyrics_text(std::string_view utf8) {
  if (utf8.size() > kMaxImportedLyricsBytes) return {};
  std::string text = repaired_utf8(utf8);
  std::erase_if(text,
                [](char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') || c == 0x7F; });
  return utf8_to_gbk(text);
}

// A service key is short and plain ("netease"); anything else is dropped.
Text service_text(std::string_view utf8) {
  if (utf8.size() > kMaxServiceBytes) return {};
  const bool plain = std::all_of(utf8.begin(), utf8.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
  return plain ? Text(utf8) : Text();
}

// An address as the file gives it, or nothing when it is empty or not valid
// UTF-8 (a repaired address would point somewhere else).
std::optional<Text> address_text(std::string_view utf8) {
  if (utf8.empty() || utf8.size() > kMaxImportedLineBytes || !is_valid_utf8(utf8)) return std::nullopt;
  if (utf8.find(kReplacement) != std::string_view::npos) return std::nullopt;  // repaired on the way in
  // A NUL would cut the address short on the way to Text, into another one.
  if (std::any_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
    return std::nullopt;
  }
  return utf8_to_gbk(utf8);
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The file's name in an address without a name of its own: "a%20b" of
// "http://x/a%20b.mp3?k=1".
Text title_from_address(std::string_view url) {
  url = url.substr(0, std::min(url.find('?'), url.find('#')));
  const std::size_t slash = url.rfind('/');
  std::string_view name = slash == std::string_view::npos ? url : url.substr(slash + 1);
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return name_text(name);
}

std::string one_line(const Text& text) {
  std::string utf8 = gbk_to_utf8(text);
  for (char& c : utf8) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return utf8;
}

// Lirova's JSON list, read event by event so that a fault late in a file
// keeps what came before it, and no tree of a huge file is built. The songs
// are the array under the top object's "songs", or a bare top array.
class ListJsonReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit ListJsonReader(ReadSongs& out) : out_(out) {}

  bool null() override { return other_value(); }
  bool boolean(bool) override { return other_value(); }
  bool number_integer(number_integer_t) override { return other_value(); }
  bool number_unsigned(number_unsigned_t) override { return other_value(); }
  bool number_float(number_float_t, const string_t&) override { return other_value(); }
  bool binary(binary_t&) override { return other_value(); }
  bool string(string_t& text) override {
    if (depth_ == 1 && top_object_ && key_ == "name") {
      out_.name = name_text(text);
    } else if (song_open_ && depth_ == songs_depth_ + 1) {
      song_field(text);
    } else if (songs_depth_ != 0 && depth_ == songs_depth_) {
      ++out_.unreadable;  // a song that is not an object
    }
    return true;
  }
  bool start_object(std::size_t) override {
    if (songs_depth_ != 0 && depth_ == songs_depth_) {
      song_ = Song{};
      has_url_ = false;
      song_open_ = true;
    }
    if (depth_ == 0) top_object_ = true;
    ++depth_;
    return true;
  }
  bool key(string_t& name) override {
    key_ = std::move(name);
    return true;
  }
  bool end_object() override {
    --depth_;
    if (song_open_ && depth_ == songs_depth_) {
      song_open_ = false;
      if (has_url_) {
        if (song_.title.empty()) song_.title = title_from_address(gbk_to_utf8(song_.url));
        out_.songs.push_back(std::move(song_));
      } else {
        ++out_.unreadable;
      }
    }
    return true;
  }
  bool start_array(std::size_t) override {
    if (songs_depth_ != 0 && depth_ == songs_depth_) ++out_.unreadable;  // a song that is a list
    if (songs_depth_ == 0 && (depth_ == 0 || (depth_ == 1 && top_object_ && key_ == "songs"))) {
      songs_depth_ = depth_ + 1;
    }
    ++depth_;
    return true;
  }
  bool end_array() override {
    if (depth_ == songs_depth_) songs_depth_ = -1;  // one list of songs a file
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    out_.cut_short = true;
    if (song_open_) ++out_.unreadable;  // the song it broke off in
    return false;
  }

 private:
  bool other_value() {
    if (songs_depth_ > 0 && depth_ == songs_depth_) ++out_.unreadable;
    return true;
  }
  void song_field(const std::string& text) {
    if (key_ == "title") {
      song_.title = name_text(text);
    } else if (key_ == "singer") {
      song_.singer = name_text(text);
    } else if (key_ == "lyrics") {
      song_.lyrics = lyrics_text(text);
    } else if (key_ == "service") {
      song_.service = service_text(text);
    } else if (key_ == "url") {
      if (std::optional<Text> url = address_text(text)) {
        song_.url = std::move(*url);
        has_url_ = true;
      }
    }
  }

  ReadSongs& out_;
  int depth_ = 0;
  int songs_depth_ = 0;  // the depth inside the songs' array; 0 before it, -1 after
  bool top_object_ = false;
  bool song_open_ = false;
  bool has_url_ = false;
  Song song_;
  std::string key_;
};

}  // namespace

ListFileFormat list_file_format_for(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  if (dot != std::string_view::npos && to_lower(file_name.substr(dot)) == ".json") return ListFileFormat::Json;
  return ListFileFormat::M3u8;
}

ReadSongs read_m3u8(std::string_view bytes) {
  ReadSongs out;
  if (bytes.substr(0, kBom.size()) == kBom) bytes.remove_prefix(kBom.size());
  std::optional<std::pair<Text, Text>> info;  // singer, title of the next address
  while (!bytes.empty()) {
    // A line ends at LF, CR LF or a lone CR.
    const std::size_t end = std::min(bytes.find_first_of("\r\n"), bytes.size());
    std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end);
    if (bytes.substr(0, 2) == "\r\n") {
      bytes.remove_prefix(2);
    } else if (!bytes.empty()) {
      bytes.remove_prefix(1);
    }
    if (line.size() > kMaxImportedLineBytes) {
      ++out.unreadable;
      info.reset();
      continue;
    }
    line = trimmed(line);
    if (line.empty()) continue;
    if (line.front() == '#') {
      if (starts_with_ignore_case(line, "#EXTINF:")) {
        // "#EXTINF:-1,歌手 - 歌名": the text after the first comma.
        const std::size_t comma = line.find(',');
        const std::string_view shown = comma == std::string_view::npos ? std::string_view() : line.substr(comma + 1);
        const std::size_t dash = shown.find(" - ");
        info = dash == std::string_view::npos
                   ? std::make_pair(Text(), name_text(shown))
                   : std::make_pair(name_text(shown.substr(0, dash)), name_text(shown.substr(dash + 3)));
      }
      continue;  // #EXTM3U and any other tag or comment
    }
    std::optional<Text> url = address_text(line);
    if (!url) {
      ++out.unreadable;
    } else {
      Song song;
      song.url = std::move(*url);
      if (info) {
        song.singer = std::move(info->first);
        song.title = std::move(info->second);
      }
      if (song.title.empty()) song.title = title_from_address(line);
      out.songs.push_back(std::move(song));
    }
    info.reset();
  }
  return out;
}

ReadSongs read_list_json(std::string_view bytes) {
  ReadSongs out;
  if (bytes.substr(0, kBom.size()) == kBom) bytes.remove_prefix(kBom.size());
  ListJsonReader reader(out);
  // Bad UTF-8 would stop the parser there; repaired, it costs only the
  // addresses it is in.
  if (is_valid_utf8(bytes)) {
    nlohmann::json::sax_parse(bytes.begin(), bytes.end(), &reader);
  } else {
    const std::string repaired = repaired_utf8(bytes);
    nlohmann::json::sax_parse(repaired.begin(), repaired.end(), &reader);
  }
  return out;
}

ReadSongs read_list_file(std::string_view bytes, ListFileFormat format) {
  return format == ListFileFormat::Json ? read_list_json(bytes) : read_m3u8(bytes);
}

std::string write_m3u8(const std::vector<Song>& songs) {
  std::string out = "#EXTM3U\n";
  for (const Song& song : songs) {
    out += "#EXTINF:-1,";
    if (!song.singer.empty()) out += one_line(song.singer) + " - ";
    out += one_line(song.title);
    out += '\n';
    out += one_line(song.url);
    out += '\n';
  }
  return out;
}

std::string write_list_json(const Text& name, const std::vector<Song>& songs) {
  nlohmann::ordered_json document;
  document["format"] = "lirova-list";
  document["version"] = 1;
  document["name"] = gbk_to_utf8(name);
  nlohmann::ordered_json& list = document["songs"] = nlohmann::ordered_json::array();
  for (const Song& song : songs) {
    list.push_back({{"title", gbk_to_utf8(song.title)},
                    {"singer", gbk_to_utf8(song.singer)},
                    {"url", gbk_to_utf8(song.url)},
                    {"service", gbk_to_utf8(song.service)},
                    {"lyrics", gbk_to_utf8(song.lyrics)}});
  }
  return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::string write_list_file(const Text& name, const std::vector<Song>& songs, ListFileFormat format) {
  return format == ListFileFormat::Json ? write_list_json(name, songs) : write_m3u8(songs);
}

}  // namespace lirova
