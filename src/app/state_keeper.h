// Keeps the remembered state on disk as the user changes it: a second after
// the last change (a volume drag is many changes), and at once when asked, as
// on SIGTERM at logout and at exit, so that no way of ending loses it.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <string>

#include "app/state_file.h"

namespace lirova {

class StateKeeper : public QObject {
  Q_OBJECT
 public:
  // saved: what the file at path holds now (or the defaults when it does not).
  StateKeeper(std::string path, RememberedState saved, QObject* parent = nullptr);

  const RememberedState& state() const { return current_; }
  // Applies a change; the file follows a second after the last one.
  void update(const std::function<void(RememberedState&)>& change);
  // Writes the file now if it differs from what was last written; a failure
  // goes to stderr and the next change tries again.
  void save_now();

  static constexpr int kQuietMs = 1000;

 private:
  std::string path_;
  RememberedState current_;
  RememberedState saved_;
  QTimer quiet_;
};

}  // namespace lirova
