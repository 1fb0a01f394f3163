/*
 * Stores one unsent note as a UTF-8 file beside the remembered state. keep_note joins name and
 * message with a line feed, read_kept_note splits them at the first one and converts both back,
 * and forget_kept_note deletes the file. An empty path means there is nowhere to keep a note, and
 * each call handles it before touching the disk.
 */
#include "store/kept_note.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "files/small_files.h"

namespace lirova {
namespace {

// Far beyond any note typed by hand; a bigger file is not ours.
constexpr std::size_t kMaxNoteBytes = 1 << 20;
constexpr const char* kNoteFileName = "feedback_note.txt";

std::string errno_text(int error) { return std::strerror(error); }

}  // namespace

std::string kept_note_path_beside(const std::string& state_file) {
  // Otherwise an empty path would yield the bare file name, which resolves against the working
  // directory.
  if (state_file.empty()) return std::string();
  return (std::filesystem::path(state_file).parent_path() / kNoteFileName).string();
}

std::optional<KeptNote> read_kept_note(const std::string& path) {
  if (path.empty()) return std::nullopt;
  // Not through a link, and never waiting on a FIFO someone put there.
  const SmallFileRead file = read_small_file(path, kMaxNoteBytes, Links::Refuse);
  const std::string& bytes = file.bytes;
  if (!file.read() || !is_valid_utf8(bytes)) return std::nullopt;
  const std::size_t line_end = bytes.find('\n');
  // keep_note writes a line feed even after an empty name, so a file without one has another form.
  if (line_end == std::string::npos) return std::nullopt;
  KeptNote note{utf8_to_gbk(std::string_view(bytes).substr(0, line_end)),
                utf8_to_gbk(std::string_view(bytes).substr(line_end + 1))};
  if (note.message.empty()) return std::nullopt;
  return note;
}

std::string keep_note(const std::string& path, const KeptNote& note) {
  if (path.empty()) return "no folder to keep it in";
  std::string name = gbk_to_utf8(note.name);
  // A break left in the name would end it early on reading. The message may keep its breaks, since
  // only the first one splits the file.
  std::erase_if(name, [](char c) { return c == '\n' || c == '\r'; });
  const std::string bytes = name + "\n" + gbk_to_utf8(note.message);

  const std::filesystem::path file(path);
  const std::filesystem::path folder = file.parent_path();
  std::error_code error;
  if (!std::filesystem::exists(folder, error)) {
    std::filesystem::create_directories(folder, error);
    if (error) return "cannot create " + folder.string() + ": " + error.message();
    // Only a folder made here has its mode set; an existing one keeps its own.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
  }

  return write_file_atomically(path, bytes);
}

std::string forget_kept_note(const std::string& path) {
  if (path.empty() || ::unlink(path.c_str()) == 0 || errno == ENOENT) return std::string();
  return "cannot remove " + path + ": " + errno_text(errno);
}

}  // namespace lirova
