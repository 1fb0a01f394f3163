// One Lirova per user: a later start hands over to the running one, which
// brings its window forward, and ends.
//
// The running instance listens on a local socket in the user's runtime
// directory ($XDG_RUNTIME_DIR/lirova/instance). A lock file around the check
// keeps two starts at the same moment from both becoming the first.
#pragma once

#include <QObject>
#include <QString>

namespace lirova {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  // directory: where the socket and its lock live; empty for the runtime directory.
  explicit SingleInstance(QString directory = QString(), QObject* parent = nullptr);
  ~SingleInstance() override;
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when another instance runs and has been asked to come forward: this
  // one should end. Otherwise this one now answers later starts.
  bool hand_over_to_running();

 signals:
  void raise_requested();

 private:
  void answer_pending();

  QString directory_;
  int listener_ = -1;  // the listening socket once this one runs
};

}  // namespace lirova
