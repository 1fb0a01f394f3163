// The one thread that writes the library. It opens the file (moving a
// damaged one aside), then runs the jobs it is given in order, each with the
// write connection; a job hands its outcome back as a value, through the
// callback it carries, on this thread: the caller passes it on to its own.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

#include "library/library_file.h"
#include "library/sqlite_database.h"
#include "text/text.h"

namespace lirova {

struct LibraryOpened {
  // The file a reading connection opens (read-only); empty when the library
  // lives in memory this run, and reads go through the writer too.
  std::string read_path;
  std::string moved_to;  // where a damaged file went
  Text message;          // for the window; empty when all went well
  DbError error;         // the cause, for the log
  bool usable = false;   // false only when not even a library in memory opened
};

class LibraryWriter {
 public:
  using Job = std::function<void(Database&)>;

  // Starts the thread, which opens the library at path first; on_opened runs
  // there once that is done, before any job.
  LibraryWriter(std::string path, std::function<void(const LibraryOpened&)> on_opened);
  // Runs the jobs already given, then closes the library and ends the thread.
  ~LibraryWriter();
  LibraryWriter(const LibraryWriter&) = delete;
  LibraryWriter& operator=(const LibraryWriter&) = delete;

  // Queues a job; jobs run one at a time, in the order given.
  void post(Job job);

  // Queues a job whose value comes back through a future, for callers that
  // may wait (the command line, tests).
  template <class Work>
  auto submit(Work work) -> std::future<std::invoke_result_t<Work&, Database&>> {
    using Value = std::invoke_result_t<Work&, Database&>;
    auto task = std::make_shared<std::packaged_task<Value(Database&)>>(std::move(work));
    std::future<Value> future = task->get_future();
    post([task](Database& db) { (*task)(db); });
    return future;
  }

 private:
  void run(std::string path, std::function<void(const LibraryOpened&)> on_opened);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace lirova
