#include "download/song_tags.h"

#include "diagnostics/diagnostics.h"
#include "modules/module_loader.h"

namespace lirova {

bool write_song_tags(const std::string& path, const SongTags& tags) {
  using WriteTags = bool (*)(const char*, const SongTags*);
  const ModuleEntry& module = module_entry(kTagsModule, kTagsEntry);
  if (module.entry == nullptr) {
    // The song itself is whole; it only goes untagged.
    diagnostics::report(diagnostics::Area::Download, "no tags written: " + missing_module_text(module));
    return false;
  }
  return reinterpret_cast<WriteTags>(module.entry)(path.c_str(), &tags);
}

}  // namespace lirova
