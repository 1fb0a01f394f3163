// The library for one run: the writer thread, and a read-only connection for
// the interface thread. It is made with the window but opened after the first
// paint, so that start-up never waits for a large or damaged file; writes
// given before that wait for it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "library/library_writer.h"
#include "library/sqlite_database.h"

namespace lirova {

class LibrarySession {
 public:
  // Runs a call on the interface thread, later (the window system's turn).
  using ToInterface = std::function<void(std::function<void()>)>;
  // What a write changed, for views that show it.
  enum class Change { Lists, History, Queue, Playing, Downloads };

  LibrarySession(std::string path, ToInterface to_interface);
  // Runs the writes already given, then closes the library.
  ~LibrarySession();
  LibrarySession(const LibrarySession&) = delete;
  LibrarySession& operator=(const LibrarySession&) = delete;

  // Opens the file in the background (once); on_ready runs on the interface
  // thread when that is done, whatever came of it.
  void open(std::function<void(const LibraryOpened&)> on_ready);
  // Opened and usable: reads answer from now on.
  bool ready() const { return ready_; }
  // How the opening went; meaningful once ready() or after on_ready.
  const LibraryOpened& opened() const { return opened_; }

  // Runs a read on the interface thread and returns its value; nothing
  // before the library is ready. A library kept in memory this run has no
  // second connection: the read then waits for the writer.
  template <class Work>
  auto read(Work work) -> std::optional<std::invoke_result_t<Work&, Database&>> {
    if (!ready_) return std::nullopt;
    if (reader_) return work(*reader_);
    return writer_->submit(std::move(work)).get();
  }

  // Runs job on the writer thread, in the order given.
  void write(std::function<void(Database&)> job);
  // Runs work on the writer thread, then then(value) on the interface
  // thread, unless the session has gone by then.
  template <class Work, class Then>
  void write(Work work, Then then) {
    // Shared, so that move-only work and callbacks fit a std::function.
    auto shared_work = std::make_shared<Work>(std::move(work));
    auto shared_then = std::make_shared<Then>(std::move(then));
    write([shared_work, shared_then, alive = std::weak_ptr<bool>(alive_), to_interface = to_interface_](Database& db) {
      auto value = std::make_shared<std::invoke_result_t<Work&, Database&>>((*shared_work)(db));
      to_interface([alive, shared_then, value] {
        if (alive.lock()) (*shared_then)(std::move(*value));
      });
    });
  }

  // The writer thread itself, for stores that post to it; null before open().
  LibraryWriter* writer() { return writer_.get(); }

  // Views hear of changes they show; announce runs on the interface thread.
  int listen(std::function<void(Change)> listener);
  void stop_listening(int id);
  void announce(Change change);

 private:
  std::string path_;
  ToInterface to_interface_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::vector<std::function<void(Database&)>> early_jobs_;
  std::unique_ptr<LibraryWriter> writer_;
  std::optional<Database> reader_;
  LibraryOpened opened_;
  bool ready_ = false;
  std::vector<std::pair<int, std::function<void(Change)>>> listeners_;
  int next_listener_ = 1;
};

}  // namespace lirova
