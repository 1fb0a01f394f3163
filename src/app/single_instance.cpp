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

constexpr char kRaise[] = "raise\n";
constexpr char kDone[] = "ok\n";
constexpr int kConnectMs = 1000;
constexpr int kAnswerMs = 3000;  // the running one may be busy in a handler
constexpr int kLockMs = 5000;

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

bool wait_for(int fd, short events, int timeout_ms) {
  pollfd entry{fd, events, 0};
  int ready;
  do ready = ::poll(&entry, 1, timeout_ms);
  while (ready < 0 && errno == EINTR);
  return ready > 0;
}

// A lock not had in time only risks two windows; the kernel drops it with
// the process, so a crash never leaves it held.
void lock_within(int fd, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return;
    if (std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// True when an instance listens on the socket and has been asked to come forward.
bool ask_running(const sockaddr_un& address) {
  Descriptor peer(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (peer.get() < 0) return false;
  if (::connect(peer.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return false;
  timeval send_limit{kConnectMs / 1000, 0};
  ::setsockopt(peer.get(), SOL_SOCKET, SO_SNDTIMEO, &send_limit, sizeof(send_limit));
  if (::send(peer.get(), kRaise, sizeof(kRaise) - 1, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof(kRaise) - 1))
    return false;
  // Once the message is out the running instance acts on it, answer or not.
  if (!wait_for(peer.get(), POLLIN, kAnswerMs)) qCInfo(lcInstance, "the running instance has not answered yet");
  return true;
}

}  // namespace

SingleInstance::SingleInstance(QString directory, QObject* parent) : QObject(parent), directory_(std::move(directory)) {
  if (directory_.isEmpty())
    directory_ = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/lirova");
}

SingleInstance::~SingleInstance() {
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

  if (ask_running(address)) return true;

  // Nobody answers: a socket left by an instance that crashed goes.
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
  connect(notifier, &QSocketNotifier::activated, this, &SingleInstance::answer_pending);
  qCDebug(lcInstance, "answering later starts on %s", socket_path.c_str());
  return false;
}

// Each later start writes one short line at once; a peer that sends anything
// else, or nothing in time, is dropped.
void SingleInstance::answer_pending() {
  for (;;) {
    Descriptor peer(::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC));
    if (peer.get() < 0) return;
    char line[sizeof(kRaise)] = {};
    std::size_t have = 0;
    while (have < sizeof(kRaise) - 1 && wait_for(peer.get(), POLLIN, kConnectMs)) {
      const ssize_t got = ::recv(peer.get(), line + have, sizeof(kRaise) - 1 - have, 0);
      if (got <= 0) break;
      have += static_cast<std::size_t>(got);
    }
    if (have == sizeof(kRaise) - 1 && std::memcmp(line, kRaise, have) == 0) {
      qCDebug(lcInstance, "a second start asks for the window");
      emit raise_requested();
      ::send(peer.get(), kDone, sizeof(kDone) - 1, MSG_NOSIGNAL);
    }
  }
}

}  // namespace lirova
