/*
 * Passes library work between the interface thread and the writer thread. open() starts the
 * writer, whose report comes back through to_interface_ before the reading connection and ready_
 * are set, so both are set on the interface thread. Writes made before open() wait in early_jobs_.
 */
#include "library/library_session.h"

#include <algorithm>

namespace lirova {

LibrarySession::LibrarySession(std::string path, ToInterface to_interface)
    : path_(std::move(path)), to_interface_(std::move(to_interface)) {}

LibrarySession::~LibrarySession() {
  // Callbacks still queued for the interface thread hold a weak_ptr to alive_ and do nothing once
  // it is gone. Resetting writer_ then joins its thread.
  alive_.reset();
  reader_.reset();
  writer_.reset();
}

void LibrarySession::open(std::function<void(const LibraryOpened&)> on_ready) {
  if (writer_) return;
  writer_ =
      std::make_unique<LibraryWriter>(path_, [alive = std::weak_ptr<bool>(alive_), to_interface = to_interface_, this,
                                              on_ready = std::move(on_ready)](const LibraryOpened& opened) mutable {
        to_interface([alive, this, opened, on_ready = std::move(on_ready)] {
          if (!alive.lock()) return;
          opened_ = opened;
          if (opened.usable && !opened.read_path.empty()) {
            DbResult<Database> reader = Database::open(opened.read_path, Database::Mode::ReadOnly);
            if (reader.value) reader_.emplace(std::move(*reader.value));
          }
          // Without a reading connection of its own, reads wait for the writer.
          ready_ = opened.usable;
          if (on_ready) on_ready(opened_);
        });
      });
  // These are posted before any later write can be, so the order given holds across open().
  for (auto& job : early_jobs_) writer_->post(std::move(job));
  early_jobs_.clear();
}

void LibrarySession::write(std::function<void(Database&)> job) {
  if (writer_)
    writer_->post(std::move(job));
  else
    early_jobs_.push_back(std::move(job));
}

int LibrarySession::listen(std::function<void(Change)> listener) {
  listeners_.emplace_back(next_listener_, std::move(listener));
  return next_listener_++;
}

void LibrarySession::stop_listening(int id) {
  std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void LibrarySession::announce(Change change) {
  // A listener may stop listening while it hears.
  const auto listeners = listeners_;
  // A listener removed during this round is still called from the copy; one added waits for the
  // next.
  for (const auto& [id, listener] : listeners) listener(change);
}

}  // namespace lirova
