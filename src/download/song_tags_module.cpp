// The tags module: TagLib is linked here rather than into the program, which
// needs it only once a download is saved.
#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tfilestream.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>

#include "download/block_file_stream.h"
#include "download/song_tags.h"

namespace lirova {
namespace {

TagLib::String utf8(const std::string& text) { return TagLib::String(text, TagLib::String::UTF8); }

TagLib::PropertyMap with_tags(TagLib::PropertyMap properties, const SongTags& tags) {
  if (!tags.title.empty()) properties.replace("TITLE", TagLib::StringList(utf8(tags.title)));
  if (!tags.singer.empty()) properties.replace("ARTIST", TagLib::StringList(utf8(tags.singer)));
  if (!tags.lyrics.empty()) properties.replace("LYRICS", TagLib::StringList(utf8(tags.lyrics)));
  return properties;
}

bool write_tags(const char* path, const SongTags& tags) {
  BlockFileStream stream(path);
  if (!stream.isOpen() || stream.readOnly()) return false;
  // A stream named "x.mp3.part" has no extension TagLib knows: it goes by content.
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

}  // namespace
}  // namespace lirova

extern "C" __attribute__((visibility("default"))) bool lirova_write_song_tags(const char* path,
                                                                              const lirova::SongTags* tags) {
  return path != nullptr && tags != nullptr && lirova::write_tags(path, *tags);
}
