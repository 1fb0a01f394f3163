#include "app/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

// Plain Unix sockets rather than Qt Network: that library and what it pulls
// in (Kerberos, libproxy) would be loaded before the first paint only for
// this one exchange.

namespace lirova {
namespace {

Q_LOGGING_CATEGORY(lcInstance, "lirova.instance", QtInfoMsg)

using Clock = std::chrono::steady_clock;

constexpr int kConnectMs = 1000;
constexpr int kAnswerMs = 3000;  // the running one may be busy in a handler
constexpr int kLockMs = 5000;
constexpr int kPeerMs = 1000;         // a later start sends its line at once
constexpr std::size_t kMaxPeers = 8;  // beyond this the oldest is dropped
constexpr int kAcceptsPerWake = 16;   // then the event loop has its turn
constexpr std::chrono::milliseconds kRaiseInterval(500);

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

bool fill_address(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

int milliseconds_until(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

bool wait_for(int fd, short events, Clock::time_point deadline) {
  pollfd entry{fd, events, 0};
  int ready;
  do ready = ::poll(&entry, 1, milliseconds_until(deadline));
  while (ready < 0 && errno == EINTR);
  return ready > 0;
}

// A lock not had in time only risks two windows; the kernel drops it with
// the process, so a crash never leaves it held.
void lock_within(int fd, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return;
    if (Clock::now() >= deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

struct AskResult {
  bool handed_over = false;
  std::string trouble;  // why a socket that is there was not usable; empty when nobody listens
};

// A non-blocking connect: a listener whose queue is full makes a blocking
// one wait for ever.
bool connect_within(int fd, const sockaddr_un& address, Clock::time_point deadline, std::string& trouble) {
  for (;;) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EINPROGRESS) {
      int error = 0;
      socklen_t size = sizeof(error);
      if (wait_for(fd, POLLOUT, deadline) && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0)
        return true;
      trouble = "it did not take the connection within a second";
      return false;
    }
    if (errno != EAGAIN) return false;  // nobody listens: the usual first start
    if (Clock::now() >= deadline) {
      trouble = "it did not take the connection within a second (its queue is full)";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

AskResult ask_running(const sockaddr_un& address) {
  AskResult result;
  Descriptor peer(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (peer.get() < 0) return result;
  if (!connect_within(peer.get(), address, Clock::now() + std::chrono::milliseconds(kConnectMs), result.trouble))
    return result;
  if (::send(peer.get(), kRaiseRequest.data(), kRaiseRequest.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(kRaiseRequest.size())) {
    result.trouble = "it did not take the request";
    return result;
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(kAnswerMs);
  std::string answer;
  for (;;) {
    if (!wait_for(peer.get(), POLLIN, deadline)) {
      result.trouble = "it did not answer within " + std::to_string(kAnswerMs / 1000) + " seconds";
      return result;
    }
    char bytes[8];
    const ssize_t got = ::recv(peer.get(), bytes, sizeof(bytes), MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) {
      result.trouble = "it closed the connection without answering";
      return result;
    }
    answer.append(bytes, static_cast<std::size_t>(got));
    switch (read_answer(answer)) {
      case PeerMessage::Raise: result.handed_over = true; return result;
      case PeerMessage::Invalid: result.trouble = "it answered what Lirova never says"; return result;
      case PeerMessage::Incomplete: break;
    }
  }
}

}  // namespace

SingleInstance::SingleInstance(QString directory, QObject* parent)
    : QObject(parent), directory_(std::move(directory)), raise_gate_(kRaiseInterval) {
  if (directory_.isEmpty())
    directory_ = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/lirova");
}

SingleInstance::~SingleInstance() {
  for (auto& [id, peer] : peers_) {
    delete peer.notifier;
    ::close(peer.fd);
  }
  if (listener_ >= 0) ::close(listener_);
}

bool SingleInstance::hand_over_to_running() {
  if (!QDir().mkpath(directory_)) {
    qCWarning(lcInstance, "cannot make %s; a second start will open a second window", qUtf8Printable(directory_));
    return false;
  }
  const std::string directory = QFile::encodeName(directory_).toStdString();
  ::chmod(directory.c_str(), 0700);
  const std::string socket_path = directory + "/instance";
  sockaddr_un address;
  if (!fill_address(socket_path, address)) {
    qCWarning(lcInstance, "%s is too long for a socket; a second start will open a second window", socket_path.c_str());
    return false;
  }

  Descriptor lock(::open((directory + "/instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (lock.get() >= 0) lock_within(lock.get(), kLockMs);

  const AskResult asked = ask_running(address);
  if (asked.handed_over) return true;
  if (!asked.trouble.empty())
    qCWarning(lcInstance, "a program listens on %s but %s; starting a window of its own", socket_path.c_str(),
              asked.trouble.c_str());

  // Nobody answers: a socket left by an instance that crashed, or held by a
  // program that does not answer, goes.
  ::unlink(socket_path.c_str());
  Descriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  const mode_t old_mask = ::umask(0077);
  const bool bound =
      listener.get() >= 0 && ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  ::umask(old_mask);
  if (!bound || ::listen(listener.get(), 8) != 0) {
    qCWarning(lcInstance, "cannot listen on %s: %s", socket_path.c_str(), std::strerror(errno));
    return false;
  }
  listener_ = listener.release();
  auto* notifier = new QSocketNotifier(listener_, QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, &SingleInstance::accept_pending);
  qCDebug(lcInstance, "answering later starts on %s", socket_path.c_str());
  return false;
}

// Nothing here waits on a peer: each is read as its bytes arrive, and one that
// sends anything but the request, or not all of it within kPeerMs, is dropped.
void SingleInstance::accept_pending() {
  for (int accepted = 0; accepted < kAcceptsPerWake; ++accepted) {
    Descriptor fd(::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (fd.get() < 0) return;
    if (peers_.size() >= kMaxPeers) drop_peer(peers_.begin()->first);
    const std::uint64_t id = next_peer_++;
    Peer& peer = peers_[id];
    peer.notifier = new QSocketNotifier(fd.get(), QSocketNotifier::Read, this);
    peer.fd = fd.release();
    connect(peer.notifier, &QSocketNotifier::activated, this, [this, id] { read_peer(id); });
    QTimer::singleShot(kPeerMs, peer.notifier, [this, id] { drop_peer(id); });
  }
}

void SingleInstance::read_peer(std::uint64_t id) {
  const auto found = peers_.find(id);
  if (found == peers_.end()) return;
  Peer& peer = found->second;
  // One byte more than the request, so that a longer message shows as such.
  char bytes[kRaiseRequest.size() + 1];
  const ssize_t got = ::recv(peer.fd, bytes, kRaiseRequest.size() + 1 - peer.received.size(), MSG_DONTWAIT);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (got <= 0) return drop_peer(id);
  peer.received.append(bytes, static_cast<std::size_t>(got));
  switch (read_peer_message(peer.received)) {
    case PeerMessage::Incomplete: return;
    case PeerMessage::Invalid: return drop_peer(id);
    case PeerMessage::Raise: break;
  }
  qCDebug(lcInstance, "a second start asks for the window");
  ::send(peer.fd, kRaiseAnswer.data(), kRaiseAnswer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  drop_peer(id);
  raise_or_fold();
}

void SingleInstance::drop_peer(std::uint64_t id) {
  const auto found = peers_.find(id);
  if (found == peers_.end()) return;
  // Possibly inside the notifier's own signal: it goes once that returns.
  found->second.notifier->setEnabled(false);
  found->second.notifier->deleteLater();
  ::close(found->second.fd);
  peers_.erase(found);
}

void SingleInstance::raise_or_fold() {
  const RaiseGate::Verdict verdict = raise_gate_.request(Clock::now());
  switch (verdict.decision) {
    case RaiseGate::Decision::RaiseNow: emit raise_requested(); return;
    case RaiseGate::Decision::AlreadyPending: return;
    case RaiseGate::Decision::RaiseLater:
      QTimer::singleShot(verdict.delay, this, [this] {
        raise_gate_.raised_later(Clock::now());
        emit raise_requested();
      });
      return;
  }
}

}  // namespace lirova
