// The JSON list reader. Whatever the file, every song read has an address
// and clean, bounded text; written out and read again, everything about each
// song comes back unchanged.
#include <cstdint>

#include "fuzz_check.h"
#include "library/list_files.h"
#include "list_file_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lirova;
  const ReadSongs read = read_list_json(fuzz::list_file_bytes(data, size, kMaxImportedLyricsBytes));
  fuzz::check_read_songs(read);

  const ReadSongs again = read_list_json(write_list_json(read.name, read.songs));
  FUZZ_CHECK(again.unreadable == 0);
  FUZZ_CHECK(!again.cut_short);
  FUZZ_CHECK(again.name == read.name);
  FUZZ_CHECK(again.songs == read.songs);
  return 0;
}
