// One Lirova per user: a later start hands over to the running one, which
// brings its window forward, and ends.
//
// The running instance listens on a local socket in the user's runtime
// directory ($XDG_RUNTIME_DIR/lirova/instance). A lock file around the check
// keeps two starts at the same moment from both becoming the first.
//
// Other programs of the user can reach the socket too, so neither side trusts
// the other: the running instance reads peers without blocking, drops any
// that send more than the request or take longer than a second, and brings
// its window forward at most twice a second; a later start gives up on a
// socket that does not take its request and answer within a few seconds, and
// then starts a window of its own, saying why.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <map>
#include <string>

#include "app/instance_message.h"

class QSocketNotifier;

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
  struct Peer {
    int fd = -1;
    QSocketNotifier* notifier = nullptr;
    std::string received;
  };

  void accept_pending();
  void read_peer(std::uint64_t id);
  void drop_peer(std::uint64_t id);
  void raise_or_fold();

  QString directory_;
  int listener_ = -1;  // the listening socket once this one runs
  std::map<std::uint64_t, Peer> peers_;
  std::uint64_t next_peer_ = 0;
  RaiseGate raise_gate_;
};

}  // namespace lirova
