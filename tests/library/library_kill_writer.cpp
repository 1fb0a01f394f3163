// Writes to the library as fast as it can until it is killed, printing
// "ready" once the library is open, then each change once its transaction
// has returned: "list B N" after batch B of N
// songs went into the list "kill", "played B" after a history entry.
//   library_kill_writer PATH FIRST_BATCH
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "library/library_history.h"
#include "library/library_lists.h"
#include "library/library_playing.h"
#include "library/library_writer.h"

namespace {

lirova::Song kill_song(long batch, int n) {
  const std::string id = std::to_string(batch) + "-" + std::to_string(n);
  return lirova::Song{"Killed " + id, "Writer", "http://k.example/" + id, "", "netease"};
}

}  // namespace

int main(int argc, char** argv) {
  using namespace lirova;
  if (argc != 3) return 2;
  std::promise<LibraryOpened> opened;
  LibraryWriter writer(argv[1], [&](const LibraryOpened& o) { opened.set_value(o); });
  if (!opened.get_future().get().message.empty()) return 3;
  const ListId list = writer
                          .submit([](Database& db) -> ListId {
                            for (const ListInfo& info : library_lists(db).value.value_or(std::vector<ListInfo>{})) {
                              if (info.name == "kill") return info.id;
                            }
                            return create_list(db, "kill", 0).value.value_or(0);
                          })
                          .get();
  if (list == 0) return 4;
  std::printf("ready\n");
  std::fflush(stdout);
  for (long batch = std::atol(argv[2]);; ++batch) {
    const int size = static_cast<int>(batch % 40) + 1;
    std::vector<Song> songs;
    for (int n = 0; n < size; ++n) songs.push_back(kill_song(batch, n));
    auto added = writer.submit([&](Database& db) {
      return add_songs(db, list, songs, batch % 3 == 0 ? std::optional<std::int64_t>(0) : std::nullopt,
                       Duplicates::Skip, batch);
    });
    if (!added.get().ok()) return 5;
    std::printf("list %ld %d\n", batch, size);
    std::fflush(stdout);
    auto played = writer.submit([&](Database& db) {
      if (DbResult<Done> r = save_playing(db, PlayingSong{songs[0], batch, list, 0}); !r.ok()) return r;
      return record_played(db, songs[0], batch, 500);
    });
    if (!played.get().ok()) return 6;
    std::printf("played %ld\n", batch);
    std::fflush(stdout);
  }
}
