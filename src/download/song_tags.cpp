/*
 * Passes a song's tags to the separately loaded tags module, converting the texts to UTF-8 first.
 * A module that cannot be loaded is logged and returned as the reason, with the song left
 * untouched.
 */
#include "download/song_tags.h"

#include "diagnostics/diagnostics.h"
#include "modules/module_loader.h"
#include "text/text.h"

namespace lirova {

SongTagsResult write_song_tags(int fd, const std::string& path, const Song& song, long long keep_free_bytes) {
  using TagCopy =
      bool (*)(int, const char*, const std::string*, const std::string*, const std::string*, long long, std::string*);
  const ModuleEntry& module = module_entry(kTagsModule, kTagsEntry);
  SongTagsResult result;
  if (module.entry == nullptr) {
    // The song itself is whole; it only goes untagged.
    result.reason = missing_module_text(module);
    diagnostics::report(diagnostics::Area::Download, "no tags written: " + result.reason);
    return result;
  }
  const std::string title = gbk_to_utf8(song.title);
  const std::string singer = gbk_to_utf8(song.singer);
  const std::string lyrics = gbk_to_utf8(song.lyrics);
  // The cast keeps the compiler from checking the signature, so TagCopy must change together with
  // lirova_tag_song_copy. The strings are passed by address and outlive the call.
  result.written = reinterpret_cast<TagCopy>(module.entry)(fd, path.c_str(), &title, &singer, &lyrics, keep_free_bytes,
                                                           &result.reason);
  return result;
}

}  // namespace lirova
