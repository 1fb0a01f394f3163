#include "store/kept_note.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace lirova {
namespace {

// Far beyond any note typed by hand; a bigger file is not ours.
constexpr std::size_t kMaxNoteBytes = 1 << 20;
constexpr const char* kNoteFileName = "feedback_note.txt";

std::string errno_text(int error) { return std::strerror(error); }

}  // namespace

std::string kept_note_path_beside(const std::string& state_file) {
  if (state_file.empty()) return std::string();
  return (std::filesystem::path(state_file).parent_path() / kNoteFileName).string();
}

std::optional<KeptNote> read_kept_note(const std::string& path) {
  if (path.empty()) return std::nullopt;
  // Not through a link, and never waiting on a FIFO someone put there.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::string bytes;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) <= kMaxNoteBytes;
  if (ok) {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      if (n <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
      if (bytes.size() > kMaxNoteBytes) ok = false;
      if (!ok) break;
    }
  }
  ::close(fd);
  if (!ok || !is_valid_utf8(bytes)) return std::nullopt;
  const std::size_t line_end = bytes.find('\n');
  if (line_end == std::string::npos) return std::nullopt;
  KeptNote note{utf8_to_gbk(std::string_view(bytes).substr(0, line_end)),
                utf8_to_gbk(std::string_view(bytes).substr(line_end + 1))};
  if (note.message.empty()) return std::nullopt;
  return note;
}

std::string keep_note(const std::string& path, const KeptNote& note) {
  if (path.empty()) return "no folder to keep it in";
  std::string name = gbk_to_utf8(note.name);
  std::erase_if(name, [](char c) { return c == '\n' || c == '\r'; });
  const std::string bytes = name + "\n" + gbk_to_utf8(note.message);

  const std::filesystem::path file(path);
  const std::filesystem::path folder = file.parent_path();
  std::error_code error;
  if (!std::filesystem::exists(folder, error)) {
    std::filesystem::create_directories(folder, error);
    if (error) return "cannot create " + folder.string() + ": " + error.message();
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
  }

  // mkstemp creates the file with mode 0600.
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return "cannot write in " + folder.string() + ": " + errno_text(errno);
  const auto fail = [&](const char* step) {
    const std::string why = std::string(step) + " " + temporary + ": " + errno_text(errno);
    ::close(fd);
    ::unlink(temporary.c_str());
    return why;
  };
  if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) return fail("cannot restrict");
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("cannot write");
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail("cannot flush");
  if (::close(fd) != 0) {
    const std::string why = "cannot close " + temporary + ": " + errno_text(errno);
    ::unlink(temporary.c_str());
    return why;
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const std::string why = "cannot replace " + path + ": " + errno_text(errno);
    ::unlink(temporary.c_str());
    return why;
  }
  return std::string();
}

std::string forget_kept_note(const std::string& path) {
  if (path.empty() || ::unlink(path.c_str()) == 0 || errno == ENOENT) return std::string();
  return "cannot remove " + path + ": " + errno_text(errno);
}

}  // namespace lirova
