// The tags module: TagLib is linked here rather than into the program, which
// needs it only once a download is saved.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "download/checked_file_stream.h"
#include "download/song_tags.h"  // the entry point's name

namespace lirova {
namespace {

constexpr std::size_t kCopyBlockBytes = 256 * 1024;

TagLib::String utf8(const std::string& text) { return TagLib::String(text, TagLib::String::UTF8); }

// The song's title, singer and lyrics, UTF-8, by their property names.
using TagValues = const std::string* const[3];
constexpr const char* kTagNames[3] = {"TITLE", "ARTIST", "LYRICS"};

TagLib::PropertyMap with_tags(TagLib::PropertyMap properties, TagValues& tags) {
  for (int i = 0; i < 3; ++i)
    if (!tags[i]->empty()) properties.replace(kTagNames[i], TagLib::StringList(utf8(*tags[i])));
  return properties;
}

std::string system_error(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The first size bytes of from into to, in the kernel where it can.
bool copy_contents(int from, int to, long long size, std::string& why) {
  off_t in = 0;
  off_t out = 0;
  bool in_kernel = true;
  std::vector<char> block;
  while (in < size) {
    const auto want = static_cast<std::size_t>(size - in);
    ssize_t n = 0;
    if (in_kernel) {
      n = ::copy_file_range(from, &in, to, &out, want, 0);
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
        in_kernel = false;
        continue;
      }
    } else {
      block.resize(kCopyBlockBytes);
      n = ::pread(from, block.data(), std::min(want, block.size()), in);
      for (ssize_t done = 0; n > 0 && done < n;) {
        const ssize_t written = ::pwrite(to, block.data() + done, static_cast<std::size_t>(n - done), out);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
          if (written == 0) errno = ENOSPC;
          why = system_error("copy");
          return false;
        }
        done += written;
        out += written;
      }
      if (n > 0) in += n;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = system_error("copy");
      return false;
    }
    if (n == 0) {
      why = "copy: the song ended early";
      return false;
    }
  }
  return true;
}

// Writes the tags through stream; false when TagLib does not know the format
// or could not save it.
bool save_tags(CheckedFileStream& stream, TagValues& tags) {
  // The copy's name has no extension TagLib knows: it goes by content.
  TagLib::FileRef ref(&stream, false);
  TagLib::File* file = ref.file();
  if (file == nullptr || !file->isValid()) return false;

  // ID3v2.3 is what most players read; ID3v1 holds Latin-1 only and is left out.
  if (auto* mp3 = dynamic_cast<TagLib::MPEG::File*>(file)) {
    TagLib::ID3v2::Tag* tag = mp3->ID3v2Tag(true);
    tag->setProperties(with_tags(tag->properties(), tags));
    return mp3->save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v3,
                     TagLib::File::DoNotDuplicate);
  }
  // WAV: the ID3v2 chunk; its INFO chunk holds Latin-1 only.
  if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file)) {
    TagLib::ID3v2::Tag* tag = wav->ID3v2Tag();
    tag->setProperties(with_tags(tag->properties(), tags));
    return wav->save(TagLib::RIFF::WAV::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v3);
  }
  file->setProperties(with_tags(file->properties(), tags));
  return file->save();
}

// The tagged copy of the song open as song_fd, complete and synced in the
// file copy_fd; false with the reason when it could not be made.
bool make_tagged_copy(int song_fd, int copy_fd, const std::string& copy_path, TagValues& tags,
                      long long keep_free_bytes, std::string& why) {
  struct stat song {};
  if (::fstat(song_fd, &song) != 0) {
    why = system_error("stat");
    return false;
  }
  if (!S_ISREG(song.st_mode)) {
    why = "not a regular file";
    return false;
  }
  struct statvfs disk {};
  if (::fstatvfs(copy_fd, &disk) == 0) {
    const auto free_bytes = static_cast<long long>(disk.f_bavail) * static_cast<long long>(disk.f_frsize);
    if (free_bytes - song.st_size < keep_free_bytes) {
      why = "no room for a tagged copy: " + std::to_string(free_bytes) + " bytes free, the song takes " +
            std::to_string(song.st_size) + " and " + std::to_string(keep_free_bytes) + " are to be kept free";
      return false;
    }
  }
  if (::fchmod(copy_fd, song.st_mode & 0777) != 0) {
    why = system_error("chmod");
    return false;
  }
  if (!copy_contents(song_fd, copy_fd, song.st_size, why)) return false;
  CheckedFileStream stream(copy_fd, copy_path);
  const bool saved = save_tags(stream, tags);
  if (stream.failed()) {
    why = stream.error();
    return false;
  }
  if (!saved) {
    why = "TagLib does not know this format or could not save its tags";
    return false;
  }
  if (::fsync(copy_fd) != 0) {
    why = system_error("sync");
    return false;
  }
  return true;
}

bool tag_song_copy(int song_fd, const std::string& path, TagValues& tags, long long keep_free_bytes, std::string& why) {
  // A new name beside the song, made by this call (O_EXCL): nothing planted
  // there in advance is ever written through.
  std::string copy_path = folder_of(path) + "/.lirova-tagging-XXXXXX";
  const int copy_fd = ::mkostemp(copy_path.data(), O_CLOEXEC);
  if (copy_fd < 0) {
    why = system_error("create the tagged copy");
    return false;
  }
  bool done = make_tagged_copy(song_fd, copy_fd, copy_path, tags, keep_free_bytes, why);
  if (::close(copy_fd) != 0 && done) {
    why = system_error("close");
    done = false;
  }
  // rename takes the name path itself, never what a link there points to.
  if (done && ::rename(copy_path.c_str(), path.c_str()) != 0) {
    why = system_error("rename");
    done = false;
  }
  if (!done) ::unlink(copy_path.c_str());
  return done;
}

}  // namespace
}  // namespace lirova

// title, singer and lyrics are UTF-8; an empty one leaves the file's own.
extern "C" __attribute__((visibility("default"))) bool lirova_tag_song_copy(
    int song_fd, const char* path, const std::string* title, const std::string* singer, const std::string* lyrics,
    long long keep_free_bytes, std::string* why) {
  std::string reason;
  const bool given = path != nullptr && title != nullptr && singer != nullptr && lyrics != nullptr;
  const std::string* const tags[3] = {title, singer, lyrics};
  const bool done = given && song_fd >= 0 && lirova::tag_song_copy(song_fd, path, tags, keep_free_bytes, reason);
  if (why != nullptr) *why = done ? std::string() : reason;
  return done;
}
