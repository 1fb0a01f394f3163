/*
 * Keeps the remembered state between runs in a small JSON file. Reading goes from path to bounded
 * bytes to parse_state; whatever cannot be used leaves its default in place and is named in the
 * result's warning. Writing fills a temporary file beside the target and renames it over, so a
 * reader finds the old state or the new one, not half of either. An empty string from write_state
 * means success.
 */
#include "app/remembered_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string_view>
#include <system_error>

namespace lirova {
namespace {

using Json = nlohmann::ordered_json;

// A state file is a few hundred bytes; anything much larger is not ours.
constexpr std::uintmax_t kMaxStateFileBytes = 64 * 1024;

struct ModeName {
  ui::PlayMode mode;
  const char* name;
};
// Read in both directions, by mode_name when writing and by parse_state when reading, so a mode in
// this table comes back as itself.
constexpr ModeName kModeNames[] = {
    {ui::PlayMode::ListOrder, "list"}, {ui::PlayMode::RepeatOne, "repeat-one"}, {ui::PlayMode::Shuffle, "shuffle"}};

const char* mode_name(ui::PlayMode mode) {
  for (const ModeName& m : kModeNames)
    if (m.mode == mode) return m.name;
  return "list";
}

std::string lookup(const Environment& env, const char* name) {
  const auto found = env.find(name);
  return found == env.end() ? std::string() : found->second;
}

std::string errno_text(int error) { return std::error_code(error, std::generic_category()).message(); }

// Joins the names with commas: "volume", then "muted", gives "volume, muted".
void note(std::string& problems, const std::string& what) { problems += (problems.empty() ? "" : ", ") + what; }

}  // namespace

std::string state_file_path(const Environment& env) {
  std::string base = lookup(env, "XDG_STATE_HOME");
  // A relative path counts as unset; otherwise the file's place would depend on the directory the
  // program was started in.
  if (base.empty() || base.front() != '/') {
    const std::string home = lookup(env, "HOME");
    // The empty path makes read_state return defaults without a warning and write_state return an
    // error.
    if (home.empty() || home.front() != '/') return std::string();
    base = home + "/.local/state";
  }
  return base + "/lirova/state.json";
}

StateReadResult read_state(const std::string& path) {
  StateReadResult result;
  if (path.empty()) return result;
  // Not blocking: a FIFO put in the file's place would hold start-up up.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    // No file yet is an ordinary first start, so only other errors are reported.
    if (errno != ENOENT) result.warning = "state file " + path + ": " + errno_text(errno) + "; starting with defaults";
    return result;
  }
  struct stat st {};
  std::string bytes;
  // Asks the open descriptor, not the path, so the file checked is the one read. A directory also
  // opens for reading and is turned away here. The sign is tested before the cast, which would
  // make a negative size huge.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
            static_cast<std::uintmax_t>(st.st_size) <= kMaxStateFileBytes;
  if (ok) {
    // One byte past the limit shows a file that grew meanwhile.
    char block[4096];
    while (bytes.size() <= kMaxStateFileBytes) {
      const ssize_t n = ::read(fd, block, sizeof block);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      if (n <= 0) break;
      bytes.append(block, static_cast<std::size_t>(n));
    }
    ok = ok && bytes.size() <= kMaxStateFileBytes;
  }
  ::close(fd);
  if (!ok) {
    result.warning = "state file " + path + ": not a small regular file; starting with defaults";
    return result;
  }
  return parse_state(bytes, path);
}

StateReadResult parse_state(std::string_view bytes, const std::string& path) {
  StateReadResult result;
  // Without exceptions, broken text yields a discarded value; is_object refuses that as well as
  // valid JSON of another kind, such as a list.
  const Json json = Json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) {
    result.warning = "state file " + path + ": damaged; starting with defaults";
    return result;
  }

  std::string problems;
  RememberedState& state = result.state;
  if (const auto it = json.find("volume"); it != json.end()) {
    // The range is checked before narrowing to int, where 4294967346 could pass for 50. A fraction
    // such as 50.0 is not an integer here and is noted as unusable.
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
    bool known = false;
    for (const ModeName& m : kModeNames) {
      // is_string has to come first: get_ref throws when the value has another type.
      if (it->is_string() && it->get_ref<const std::string&>() == m.name) {
        state.play_mode = m.mode;
        known = true;
      }
    }
    if (!known) note(problems, "play_mode");
  }
  for (const auto& [key, field] :
       {std::pair{"service", &state.service}, std::pair{"download_folder", &state.download_folder}}) {
    if (const auto it = json.find(key); it != json.end()) {
      if (it->is_string())
        *field = it->get<std::string>();
      else
        note(problems, key);
    }
  }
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
  // dump throws on text that is not UTF-8, so the service gets the same check before it.
  if (!is_valid_utf8(state.service)) json["service"] = "";
  const std::string bytes = json.dump(2) + "\n";

  const std::filesystem::path file(path);
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) return "cannot create " + file.parent_path().string() + ": " + error.message();

  // In the target's own directory, because rename cannot cross file systems. mkstemp puts the name
  // it chose into this string.
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return "cannot write in " + file.parent_path().string() + ": " + errno_text(errno);
  const auto fail = [&](const char* step) {
    // The text is made first, since close and unlink may change errno.
    const std::string why = std::string(step) + " " + temporary + ": " + errno_text(errno);
    ::close(fd);
    ::unlink(temporary.c_str());
    return why;
  };
  std::size_t written = 0;
  // write may take fewer bytes than offered; the loop goes on from where it stopped.
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("cannot write");
    written += static_cast<std::size_t>(n);
  }
  // The data is flushed before the rename, or a crash could leave the new name on an incomplete
  // file.
  if (::fsync(fd) != 0) return fail("cannot flush");
  // Not through fail, which would close the descriptor a second time.
  if (::close(fd) != 0) {
    ::unlink(temporary.c_str());
    return "cannot close " + temporary + ": " + errno_text(errno);
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const std::string why = "cannot replace " + path + ": " + errno_text(errno);
    ::unlink(temporary.c_str());
    return why;
  }
  return std::string();
}

}  // namespace lirova
