/*
 * Keeps the remembered state as one JSON object and reads it back field by field. read_state
 * fetches the bytes under a size limit and hands them to parse_state, which starts from a default
 * RememberedState and overwrites only what passes its type and range checks. The names of refused
 * fields gather in one string that ends up in the warning. write_state builds the object anew from
 * the same key names, so a key renamed on one side must be renamed on the other or its value is
 * lost at the next read. An empty path means there is no place for the file: reading gives
 * defaults, writing gives an error text.
 */
#include "app/state_file.h"

#include <cerrno>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string_view>
#include <system_error>

#include "files/small_files.h"

namespace lirova {
namespace {

using Json = nlohmann::ordered_json;

// A state file is a few hundred bytes; anything much larger is not ours.
constexpr std::size_t kMaxStateFileBytes = 64 * 1024;
// A keyword longer than this is not remembered: it must never push the file
// over the size that reads back.
constexpr std::size_t kMaxRememberedKeywordBytes = 4096;

struct ModeName {
  PlayMode mode;
  const char* name;
};
// Used in both directions, by mode_name for writing and parse_state for reading. A new PlayMode
// needs an entry here, or it is saved as "list" and comes back as ListOrder.
constexpr ModeName kModeNames[] = {
    {PlayMode::ListOrder, "list"}, {PlayMode::RepeatOne, "repeat-one"}, {PlayMode::Shuffle, "shuffle"}};

const char* mode_name(PlayMode mode) {
  for (const ModeName& m : kModeNames)
    if (m.mode == mode) return m.name;
  return "list";
}

// An absent variable and an empty one look the same to the caller.
std::string lookup(const Environment& env, const char* name) {
  const auto found = env.find(name);
  return found == env.end() ? std::string() : found->second;
}

std::string errno_text(int error) { return std::error_code(error, std::generic_category()).message(); }

// Appends with a separator only after the first name: "volume" then "muted" gives "volume, muted".
// parse_state takes an empty string to mean that nothing was refused.
void note(std::string& problems, const std::string& what) { problems += (problems.empty() ? "" : ", ") + what; }

// Screens reach a few tens of thousands of pixels across at most.
constexpr long long kMaxCoordinate = 100'000;

// A key that is absent leaves its field alone and is no problem; one that is present but unusable
// also leaves it alone, but is noted with its "desktop_lyrics." prefix.
void read_desktop_lyrics(const Json& json, DesktopLyricsState& lyrics, std::string& problems) {
  for (const auto& [key, field] : {std::pair{"shown", &lyrics.shown}, std::pair{"locked", &lyrics.locked},
                                   std::pair{"placed", &lyrics.placed}, std::pair{"two_lines", &lyrics.two_lines}}) {
    if (const auto it = json.find(key); it != json.end()) {
      if (it->is_boolean())
        *field = it->get<bool>();
      else
        note(problems, std::string("desktop_lyrics.") + key);
    }
  }
  struct Number {
    const char* key;
    int* field;
    long long low;
    long long high;
  };
  for (const Number& n :
       {Number{"left", &lyrics.left, -kMaxCoordinate, kMaxCoordinate},
        Number{"top", &lyrics.top, -kMaxCoordinate, kMaxCoordinate}, Number{"width", &lyrics.width, 0, kMaxCoordinate},
        Number{"font_pixels", &lyrics.font_pixels, DesktopLyricsState::kMinFontPixels,
               DesktopLyricsState::kMaxFontPixels}}) {
    if (const auto it = json.find(n.key); it != json.end()) {
      // The range is checked as long long before the cast, so 5000000000 is refused rather than
      // cut down to some other int. Both bounds are allowed: a left of 100000 passes, 100001 is
      // noted. A number written as 12.0 is a float to the parser and is refused.
      if (it->is_number_integer() && it->get<long long>() >= n.low && it->get<long long>() <= n.high)
        *n.field = static_cast<int>(it->get<long long>());
      else
        note(problems, std::string("desktop_lyrics.") + n.key);
    }
  }
  for (const auto& [key, field] : {std::pair{"sung_rgb", &lyrics.sung_rgb}, std::pair{"next_rgb", &lyrics.next_rgb}}) {
    if (const auto it = json.find(key); it != json.end()) {
      // The parser stores integers without a minus sign as unsigned, so -1 fails the type check
      // already. The limit is 24 bits: 16777215 passes, 16777216 does not.
      if (it->is_number_unsigned() && it->get<unsigned long long>() <= 0xFFFFFF)
        *field = static_cast<unsigned>(it->get<unsigned long long>());
      else
        note(problems, std::string("desktop_lyrics.") + key);
    }
  }
}

// Works like read_desktop_lyrics, but placed also depends on the size, so it is settled after both
// loops. With "placed": true and "height": 0, the height is in range and gives no warning, yet
// placed ends up false.
void read_main_window(const Json& json, MainWindowPlace& place, std::string& problems) {
  for (const auto& [key, field] : {std::pair{"placed", &place.placed}, std::pair{"maximised", &place.maximised}}) {
    if (const auto it = json.find(key); it != json.end()) {
      if (it->is_boolean())
        *field = it->get<bool>();
      else
        note(problems, std::string("main_window.") + key);
    }
  }
  struct Number {
    const char* key;
    int* field;
    long long low;
    long long high;
  };
  for (const Number& n :
       {Number{"left", &place.left, -kMaxCoordinate, kMaxCoordinate},
        Number{"top", &place.top, -kMaxCoordinate, kMaxCoordinate}, Number{"width", &place.width, 0, kMaxCoordinate},
        Number{"height", &place.height, 0, kMaxCoordinate}}) {
    if (const auto it = json.find(n.key); it != json.end()) {
      if (it->is_number_integer() && it->get<long long>() >= n.low && it->get<long long>() <= n.high)
        *n.field = static_cast<int>(it->get<long long>());
      else
        note(problems, std::string("main_window.") + n.key);
    }
  }
  // A place without a usable size is no place; 0 is what is written when
  // none was kept.
  if (place.width <= 0 || place.height <= 0) place.placed = false;
}

// The ordered JSON type keeps this order in the file. Values go out as they are; ranges are
// checked only by read_main_window.
Json main_window_json(const MainWindowPlace& place) {
  Json json;
  json["placed"] = place.placed;
  json["left"] = place.left;
  json["top"] = place.top;
  json["width"] = place.width;
  json["height"] = place.height;
  json["maximised"] = place.maximised;
  return json;
}

// Each key here has its counterpart in one of the three loops of read_desktop_lyrics; a field
// added here needs an entry there to come back.
Json desktop_lyrics_json(const DesktopLyricsState& lyrics) {
  Json json;
  json["shown"] = lyrics.shown;
  json["locked"] = lyrics.locked;
  json["placed"] = lyrics.placed;
  json["left"] = lyrics.left;
  json["top"] = lyrics.top;
  json["width"] = lyrics.width;
  json["font_pixels"] = lyrics.font_pixels;
  json["two_lines"] = lyrics.two_lines;
  json["sung_rgb"] = lyrics.sung_rgb;
  json["next_rgb"] = lyrics.next_rgb;
  return json;
}

}  // namespace

std::string state_file_path(const Environment& env) {
  std::string base = lookup(env, "XDG_STATE_HOME");
  // A relative XDG_STATE_HOME is treated as unset and HOME is tried. The empty() test must come
  // first, as front() needs a character.
  if (base.empty() || base.front() != '/') {
    const std::string home = lookup(env, "HOME");
    if (home.empty() || home.front() != '/') return std::string();
    base = home + "/.local/state";
  }
  return base + "/lirova/state.json";
}

StateReadResult read_state(const std::string& path) {
  StateReadResult result;
  if (path.empty()) return result;
  const SmallFileRead file = read_small_file(path, kMaxStateFileBytes);
  if (file.outcome == SmallFileRead::Outcome::Missing) return result;
  // Only this outcome is described by its error number; a missing file has already returned
  // without a warning.
  if (file.outcome == SmallFileRead::Outcome::Unreadable) {
    result.warning = "state file " + path + ": " + errno_text(file.error) + "; starting with defaults";
    return result;
  }
  // What remains, such as a file over kMaxStateFileBytes, shares one message.
  if (!file.read()) {
    result.warning = "state file " + path + ": not a small regular file; starting with defaults";
    return result;
  }
  return parse_state(file.bytes, path);
}

StateReadResult parse_state(std::string_view bytes, const std::string& path) {
  StateReadResult result;
  // With exceptions off, broken text yields a discarded value instead of a throw. That value is
  // not an object, so the one test below catches it, empty input, and valid JSON of another kind
  // such as [].
  const Json json = Json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) {
    result.warning = "state file " + path + ": damaged; starting with defaults";
    return result;
  }

  std::string problems;
  RememberedState& state = result.state;
  if (const auto it = json.find("volume"); it != json.end()) {
    // 0 and 100 are both allowed; 101, 50.5 or "50" keep the default and are noted.
    if (it->is_number_integer() && it->get<long long>() >= 0 && it->get<long long>() <= 100)
      state.volume_percent = static_cast<int>(it->get<long long>());
    else
      note(problems, "volume");
  }
  if (const auto it = json.find("muted"); it != json.end()) {
    if (it->is_boolean())
      state.muted = it->get<bool>();
    else
      note(problems, "muted");
  }
  if (const auto it = json.find("play_mode"); it != json.end()) {
    // Stays false for a string that is not in the table and for a value that is no string, so
    // either is noted once, after the loop.
    bool known = false;
    for (const ModeName& m : kModeNames) {
      // The type test has to come first, because get_ref throws when the value is not a string.
      if (it->is_string() && it->get_ref<const std::string&>() == m.name) {
        state.play_mode = m.mode;
        known = true;
      }
    }
    if (!known) note(problems, "play_mode");
  }
  // Any string is taken as it stands; whether the service or folder exists is not checked here.
  for (const auto& [key, field] :
       {std::pair{"service", &state.service}, std::pair{"download_folder", &state.download_folder},
        std::pair{"last_keyword", &state.last_keyword}}) {
    if (const auto it = json.find(key); it != json.end()) {
      if (it->is_string())
        *field = it->get<std::string>();
      else
        note(problems, key);
    }
  }
  // A value that is no object is noted as a whole; inside an object only the bad fields are, in
  // the same list. A volume of 101 and a text for left give "volume, desktop_lyrics.left".
  if (const auto it = json.find("desktop_lyrics"); it != json.end()) {
    if (it->is_object())
      read_desktop_lyrics(*it, state.desktop_lyrics, problems);
    else
      note(problems, "desktop_lyrics");
  }
  if (const auto it = json.find("main_window"); it != json.end()) {
    if (it->is_object())
      read_main_window(*it, state.main_window, problems);
    else
      note(problems, "main_window");
  }
  // The warning does not undo anything: fields that passed stay in result.state beside it.
  if (!problems.empty()) result.warning = "state file " + path + ": ignored unusable " + problems;
  return result;
}

std::string write_state(const std::string& path, const RememberedState& state) {
  if (path.empty()) return "no place for the state file (neither XDG_STATE_HOME nor HOME is set)";
  Json json;
  json["volume"] = state.volume_percent;
  json["muted"] = state.muted;
  json["play_mode"] = mode_name(state.play_mode);
  json["service"] = state.service;
  // A path that is not UTF-8 cannot go into JSON; it is not remembered.
  json["download_folder"] = is_valid_utf8(state.download_folder) ? state.download_folder : std::string();
  // Assigning again replaces the value set above. The UTF-8 checks must come before dump, which by
  // default throws on a string that is not valid UTF-8.
  if (!is_valid_utf8(state.service)) json["service"] = "";
  // Escaping can turn one control character into six bytes, so 4096 bytes grow to at most 24576,
  // well under the 65536 that read_state accepts. A longer keyword is dropped whole, not cut.
  const bool keyword_fits =
      is_valid_utf8(state.last_keyword) && state.last_keyword.size() <= kMaxRememberedKeywordBytes;
  json["last_keyword"] = keyword_fits ? state.last_keyword : std::string();
  json["desktop_lyrics"] = desktop_lyrics_json(state.desktop_lyrics);
  json["main_window"] = main_window_json(state.main_window);
  // The whole text is made in memory before the folder or the file is touched.
  const std::string bytes = json.dump(2) + "\n";

  const std::filesystem::path file(path);
  std::error_code error;
  // The error is tested rather than the return value, which is also false when the folder already
  // exists.
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) return "cannot create " + file.parent_path().string() + ": " + error.message();

  return write_file_atomically(path, bytes);
}

}  // namespace lirova
