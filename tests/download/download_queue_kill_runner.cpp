// Runs the download queue of a library until it is idle, printing "ready"
// once the library is open, "bytes" once some bytes are in, and "done" at
// the end. The songs are added when the queue is empty.
//   download_queue_kill_runner LIBRARY FOLDER URL...
#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include "download/download_queue.h"
#include "library/library_writer.h"

int main(int argc, char** argv) {
  using namespace lirova;
  if (argc < 4) return 2;
  std::promise<LibraryOpened> opened;
  LibraryWriter writer(argv[1], [&](const LibraryOpened& o) { opened.set_value(o); });
  if (!opened.get_future().get().message.empty()) return 3;
  DbResult<std::vector<QueueItem>> loaded = load_queue(writer);
  if (!loaded.ok()) return 4;
  std::printf("ready %zu\n", loaded.value->size());
  std::fflush(stdout);

  WriterQueueStore store(writer);
  QueueWaker waker;
  QueueSettings settings;
  settings.host_gap = std::chrono::milliseconds(0);
  settings.retry.first_wait = std::chrono::milliseconds(50);
  DownloadQueue queue(settings, store, real_queue_environment([&] { waker.wake(); }), std::move(*loaded.value));
  if (queue.items().empty()) {
    std::vector<Song> songs;
    for (int i = 3; i < argc; ++i) songs.push_back(Song{"song " + std::to_string(i), "singer", argv[i], "", "qq"});
    queue.add(songs, argv[2]);
  }
  bool told = false;
  for (;;) {
    const auto next = queue.pump();
    if (queue.idle()) break;
    if (!told) {
      for (const QueueItem& item : queue.items()) {
        if (item.state == QueueState::Running && item.bytes > 0) told = true;
      }
      if (told) {
        std::printf("bytes\n");
        std::fflush(stdout);
      }
    }
    waker.wait(next);
  }
  for (const QueueItem& item : queue.items()) std::printf("%s %s\n", queue_state_name(item.state), item.path.c_str());
  std::printf("done\n");
  std::fflush(stdout);
  return 0;
}
