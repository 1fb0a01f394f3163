#include "download/lyrics_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace lirova {
namespace {

// Renames from to to unless to exists (then EEXIST, from left in place);
// 0 or the errno. renameat2 does it in one step where the file system can;
// elsewhere a hard link does (it refuses an existing name too); a file
// system with neither (FAT) gets a check right before the rename.
int place_without_replacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  if (errno != EPERM && errno != EOPNOTSUPP) return errno;
  if (::access(to.c_str(), F_OK) == 0) return EEXIST;
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

LyricsFileResult save_lyrics_file(const std::string& song_path, const std::string& lyrics) {
  LyricsFileResult result;
  result.path = lyrics_path_for(song_path);
  const auto fail = [&result](const char* what) {
    result.outcome = LyricsFileOutcome::Failed;
    result.system_error = errno;
    result.detail = std::string(what) + ": " + std::strerror(errno);
    return result;
  };
  if (::access(result.path.c_str(), F_OK) == 0) {
    result.outcome = LyricsFileOutcome::Exists;
    return result;
  }

  const std::string part = result.path + ".part";
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  // Left by an earlier run that did not end (lyrics are saved one at a time):
  // replaced. unlink takes a symbolic link itself, never what it points to.
  if (fd < 0 && errno == EEXIST && ::unlink(part.c_str()) == 0)
    fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return fail("open");
  std::size_t done = 0;
  while (done < lyrics.size()) {
    const ssize_t n = ::write(fd, lyrics.data() + done, lyrics.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = errno;
      ::close(fd);
      ::unlink(part.c_str());
      errno = error;
      return fail("write");
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(part.c_str());
    errno = error;
    return fail("close");
  }
  const int error = place_without_replacing(part, result.path);
  if (error != 0) ::unlink(part.c_str());
  if (error == EEXIST) {
    result.outcome = LyricsFileOutcome::Exists;
    return result;
  }
  errno = error;
  if (error != 0) return fail("rename");
  result.outcome = LyricsFileOutcome::Saved;
  return result;
}

}  // namespace lirova
