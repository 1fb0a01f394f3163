// The M3U8 list reader. Whatever the file, every song read has an address
// and clean, bounded text; written out and read again, the same addresses
// come back in the same order with nothing unreadable.
#include <cstdint>

#include "fuzz_check.h"
#include "library/list_files.h"
#include "list_file_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lirova;
  const ReadSongs read = read_m3u8(fuzz::list_file_bytes(data, size, kMaxImportedLineBytes));
  fuzz::check_read_songs(read);
  FUZZ_CHECK(read.name.empty());
  FUZZ_CHECK(!read.cut_short);

  const ReadSongs again = read_m3u8(write_m3u8(read.songs));
  FUZZ_CHECK(again.unreadable == 0);
  FUZZ_CHECK(again.songs.size() == read.songs.size());
  for (std::size_t i = 0; i < read.songs.size(); ++i) FUZZ_CHECK(again.songs[i].url == read.songs[i].url);
  return 0;
}
