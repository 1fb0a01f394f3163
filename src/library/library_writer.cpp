/*
 * Keeps the write connection on one thread. run() opens the library, reports how that went, then
 * takes jobs from the front of jobs_ until it is told to stop and none are left. Other threads
 * reach it through jobs_ and stopping_, which mutex_ guards and wake_ signals.
 */
#include "library/library_writer.h"

#include <utility>

namespace lirova {

LibraryWriter::LibraryWriter(std::string path, std::function<void(const LibraryOpened&)> on_opened)
    : thread_(&LibraryWriter::run, this, std::move(path), std::move(on_opened)) {}

LibraryWriter::~LibraryWriter() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, so that it cannot fall between run()'s check and its sleep, where the
    // notify would be lost.
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void LibraryWriter::post(Job job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void LibraryWriter::run(std::string path, std::function<void(const LibraryOpened&)> on_opened) {
  LibraryOpening opening = open_library(path);
  Database db = std::move(opening.db);
  if (on_opened) {
    LibraryOpened opened;
    opened.read_path = opening.on_disk ? path : std::string();
    opened.moved_to = std::move(opening.moved_to);
    opened.message = std::move(opening.message);
    opened.error = std::move(opening.error);
    opened.usable = db.is_open();
    try {
      on_opened(opened);
    } catch (...) {
    }
  }
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) break;  // stopping, and all done
      // Moved out so that the job runs unlocked and post() need not wait for it to finish.
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // A job reports its own failures as values; anything thrown past it
    // (memory running out) ends that job, never the thread.
    try {
      job(db);
    } catch (...) {
    }
  }
  db.close();
}

}  // namespace lirova
