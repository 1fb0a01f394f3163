/*
 * Reads a whole file of bounded size into memory, and replaces a file in one step; failed system
 * calls are reported in the result. The reader opens first and then judges the open descriptor, so
 * the type check and the bytes concern the same file. The writer fills a temporary sibling,
 * flushes it and only then renames it over the target, removing the temporary when a step fails.
 */
#include "files/small_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace lirova {

std::string SmallFileRead::trouble() const {
  switch (outcome) {
    case Outcome::Read: return std::string();
    case Outcome::Missing:
    case Outcome::Unreadable: return std::strerror(error);
    case Outcome::NotRegular: return "not a regular file";
    case Outcome::TooLarge: return "too large";
  }
  return std::string();
}

SmallFileRead read_small_file(const std::string& path, std::size_t max_bytes, Links links) {
  SmallFileRead result;
  // Not blocking: a FIFO (or a device) in the file's place would hold the
  // caller until some other program wrote to it.
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  // A link at the end of the path then fails to open and counts as Unreadable.
  if (links == Links::Refuse) flags |= O_NOFOLLOW;
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) {
    result.error = errno;
    result.outcome = result.error == ENOENT ? SmallFileRead::Outcome::Missing : SmallFileRead::Outcome::Unreadable;
    return result;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    result.error = errno;
    result.outcome = SmallFileRead::Outcome::Unreadable;
  } else if (!S_ISREG(st.st_mode)) {
    result.outcome = SmallFileRead::Outcome::NotRegular;
  } else {
    result.outcome = SmallFileRead::Outcome::Read;
    result.mode = st.st_mode;
    char block[4096];
    // One byte past the limit shows a file that is too large, or grew meanwhile.
    while (result.bytes.size() <= max_bytes) {
      const ssize_t n = ::read(fd, block, sizeof block);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        result.error = errno;
        result.outcome = SmallFileRead::Outcome::Unreadable;
      }
      if (n <= 0) break;
      result.bytes.append(block, static_cast<std::size_t>(n));
    }
    // With max_bytes 10000 and full blocks, reading stops at 12288 bytes and gives TooLarge;
    // exactly 10000 bytes still counts as Read.
    if (result.read() && result.bytes.size() > max_bytes) result.outcome = SmallFileRead::Outcome::TooLarge;
  }
  ::close(fd);
  // A read that failed midway or passed the limit leaves partial bytes, which a caller could take
  // for the file.
  if (!result.read()) result.bytes.clear();
  return result;
}

std::string write_file_atomically(const std::string& path, std::string_view bytes, mode_t mode) {
  const auto errno_text = [] { return std::string(std::strerror(errno)); };
  const std::string folder = std::filesystem::path(path).parent_path().string();
  std::string temporary = path + ".XXXXXX";
  // mkstemp creates the file with mode 0600.
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return "cannot write in " + folder + ": " + errno_text();
  const auto fail = [&](const char* step) {
    // Built before close and unlink, which may overwrite errno.
    const std::string why = std::string(step) + " " + temporary + ": " + errno_text();
    ::close(fd);
    ::unlink(temporary.c_str());
    return why;
  };
  // Set through the descriptor, so the umask does not apply, and before any byte is written. An
  // st_mode of 0100644 is cut to 0644.
  if ((mode & 07777) != 0600 && ::fchmod(fd, mode & 07777) != 0) return fail("cannot set the mode of");
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("cannot write");
    written += static_cast<std::size_t>(n);
  }
  // Must come before the rename: otherwise a crash could leave the final name on data that never
  // reached the disk.
  if (::fsync(fd) != 0) return fail("cannot flush");
  if (::close(fd) != 0) {
    const std::string why = "cannot close " + temporary + ": " + errno_text();
    ::unlink(temporary.c_str());
    return why;
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const std::string why = "cannot replace " + path + ": " + errno_text();
    ::unlink(temporary.c_str());
    return why;
  }
  return std::string();
}

}  // namespace lirova
