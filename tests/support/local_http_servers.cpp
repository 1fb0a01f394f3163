/*
 * Runs loopback HTTP peers on background threads or in a child process, so that client code talks
 * to real sockets. The raw peer's acceptor gives each accepted connection its own thread, which
 * reads one request, stores a copy under the mutex and runs the script. Waits on its sockets are
 * short polls that reread a shared stop flag, which is what lets the destructor join those
 * threads. The httplib server binds first and serves later, and the proxy is polled until it
 * accepts connections.
 */
#include "support/local_http_servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

extern char** environ;

namespace lirova::testing {
namespace {

// Bounds how long a waiting thread takes to notice the stop flag, and so how long a destructor
// waits for it.
constexpr int kPollMs = 20;
constexpr char kTlsHandshake = 0x16;

// Port 0 makes bind() pick a free port, which bound_port() then reads back.
sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

int bound_port(int socket_fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (getsockname(socket_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
  return ntohs(address.sin_port);
}

bool can_connect(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  const sockaddr_in address = loopback(port);
  const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

// Waits for the socket to turn readable (or writable); false when the peer stops first.
bool wait_for(int fd, short events, const std::atomic<bool>& stopping) {
  // A poll that times out returns 0 and goes round again to reread the flag. Errors and hang-ups
  // also count as ready, so the caller's next send or recv is what reports them.
  while (!stopping) {
    pollfd entry{fd, events, 0};
    const int ready = poll(&entry, 1, kPollMs);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
  return false;
}

// Header names match in any case, and strtoull skips the blank after the colon: "Content-Length:
// 12" gives 12. Without the header the result is 0, so the request ends with its head.
std::size_t content_length(const std::string& head) {
  for (const std::string& line : request_head_lines(head)) {
    constexpr std::string_view kName = "content-length:";
    if (line.size() < kName.size()) continue;
    std::string name = line.substr(0, kName.size());
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == kName) return static_cast<std::size_t>(std::strtoull(line.c_str() + kName.size(), nullptr, 10));
  }
  return 0;
}

}  // namespace

// The socket is bound only to learn a free port and is closed before returning; -1 means that no
// port could be had.
int unused_loopback_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  const sockaddr_in address = loopback(0);
  int port = -1;
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) port = bound_port(fd);
  close(fd);
  return port;
}

// --- LocalHttpServer ---

LocalHttpServer::LocalHttpServer(std::string host) : host_(std::move(host)) {
  // Each kept-alive connection holds a thread of the pool until it idles
  // out; a player, its retries and six searches at once use up the default
  // eight, and a new connection then waits past the client's time-out.
  server_.new_task_queue = [] { return new httplib::ThreadPool(64); };
  port_ = server_.bind_to_any_port(host_);
}

// Routes go in before start(), so the serving thread does not run while they are being added.
LocalHttpServer::LocalHttpServer(const std::function<void(httplib::Server&)>& add_routes, std::string host)
    : LocalHttpServer(std::move(host)) {
  add_routes(server_);
  start();
}

void LocalHttpServer::start() {
  // Does nothing after a failed bind or on a second call; assigning to a thread that is still
  // joinable would end the process.
  if (port_ <= 0 || thread_.joinable()) return;
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // stop() before the loop runs would be lost, and the join would hang.
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LocalHttpServer::~LocalHttpServer() {
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

std::string LocalHttpServer::url(std::string_view path) const {
  // An IPv6 address goes in brackets.
  const std::string host = host_.find(':') == std::string::npos ? host_ : "[" + host_ + "]";
  return "http://" + host + ":" + std::to_string(port_) + std::string(path);
}

// --- RawHttpPeer ---

bool RawConnection::send(std::string_view bytes) {
  // A send may take only part of the bytes, so the sent part is dropped from the front and the
  // rest goes round again.
  while (!bytes.empty()) {
    if (!wait_for(fd_, POLLOUT, stopping_)) return false;
    // MSG_NOSIGNAL turns a vanished client into an error return instead of a SIGPIPE that would
    // kill the test. MSG_DONTWAIT keeps a full socket buffer from blocking here, out of reach of
    // the stop flag.
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

void RawConnection::stall() {
  char byte;
  while (!stopping_) {
    pollfd entry{fd_, POLLIN, 0};
    const int ready = poll(&entry, 1, kPollMs);
    // Readable with nothing to read: the client has closed its end.
    if (ready > 0 && recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0) return;
  }
}

RawHttpPeer::RawHttpPeer(Responder responder)
    : RawHttpPeer(Script([responder = std::move(responder)](RawConnection& connection, const std::string& request) {
        const RawReply reply = responder(request);
        // The stall is skipped when the reply could not be sent in full, since the client has gone
        // or the peer is stopping.
        if (connection.send(reply.bytes) && reply.stall) connection.stall();
      })) {}

RawHttpPeer::RawHttpPeer(Script script) : script_(std::move(script)) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return;
  const sockaddr_in address = loopback(0);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0) {
    close(fd);
    return;
  }
  // Set only once the socket listens, because running() judges by it; the thread starts last, as
  // it uses the listener at once.
  listener_ = fd;
  port_ = bound_port(fd);
  acceptor_ = std::thread([this] { accept_loop(); });
}

RawHttpPeer::~RawHttpPeer() {
  // The order matters: the flag ends the waits, and joining the acceptor first means that
  // connections_ can no longer grow while it is walked without the lock. The listener is closed
  // last because the acceptor polls it.
  stopping_ = true;
  if (acceptor_.joinable()) acceptor_.join();
  for (std::thread& connection : connections_) connection.join();
  if (listener_ >= 0) close(listener_);
}

std::string RawHttpPeer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<std::string> RawHttpPeer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

int RawHttpPeer::request_count() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(requests_.size());
}

void RawHttpPeer::accept_loop() {
  while (wait_for(listener_, POLLIN, stopping_)) {
    const int connection = accept(listener_, nullptr, nullptr);
    if (connection < 0) continue;
    std::lock_guard lock(mutex_);
    // Finished threads stay in the list too, until the destructor joins them.
    connections_.emplace_back([this, connection] { serve(connection); });
  }
}

void RawHttpPeer::serve(int connection) {
  std::string request;
  std::size_t head_end = std::string::npos;
  std::size_t wanted = 0;
  char buffer[16 * 1024];
  bool complete = false;
  while (!complete) {
    if (!wait_for(connection, POLLIN, stopping_)) break;
    const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    request.append(buffer, static_cast<std::size_t>(got));
    // Tested before looking for a head, since a TLS hello has no blank line to wait for and would
    // leave the client hanging.
    if (request.front() == kTlsHandshake) {
      // A client speaking TLS: keep its hello as the request, then hang up.
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
      close(connection);
      return;
    }
    if (head_end == std::string::npos) {
      head_end = request.find("\r\n\r\n");
      // The head is passed with its last CR LF, because request_head_lines() drops a line without
      // one. With the blank line found at 40 and a content length of 5, wanted is 40 + 4 + 5 = 49
      // bytes.
      if (head_end != std::string::npos) wanted = head_end + 4 + content_length(request.substr(0, head_end + 2));
    }
    complete = head_end != std::string::npos && request.size() >= wanted;
  }
  if (complete) {
    {
      // Recorded before the script runs, so a test that has its answer also finds the request. The
      // lock is released first, or a stalling script would block requests().
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    RawConnection raw(connection, stopping_);
    script_(raw, request);
  }
  shutdown(connection, SHUT_WR);
  close(connection);
}

std::vector<std::string> request_head_lines(const std::string& request) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < request.size()) {
    const std::size_t end = request.find("\r\n", start);
    // An empty line ends the head, and an unfinished last line is left out.
    if (end == std::string::npos || end == start) break;
    lines.push_back(request.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::string request_body(const std::string& request) {
  const std::size_t head_end = request.find("\r\n\r\n");
  return head_end == std::string::npos ? std::string() : request.substr(head_end + 4);
}

// --- TinyproxyProcess ---

bool TinyproxyProcess::installed() { return access(kBinary, X_OK) == 0; }

TinyproxyProcess::TinyproxyProcess() {
  if (directory_.path().empty()) return;
  port_ = unused_loopback_port();
  const std::string config = (directory_ / "tinyproxy.conf").string();
  {
    // The block closes the stream, so the configuration is on disk before the proxy reads it.
    std::ofstream out(config);
    out << "Port " << port_ << "\n"
        << "Listen 127.0.0.1\n"
        << "Timeout 30\n"
        << "MaxClients 16\n"
        << "Allow 127.0.0.1\n"
        << "LogLevel Critical\n"
        << "LogFile \"" << (directory_ / "tinyproxy.log").string() << "\"\n";
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string binary = kBinary;
  // Keeps tinyproxy in the foreground, so the spawned pid is the one to signal and wait for.
  std::string foreground = "-d";
  std::string config_flag = "-c";
  std::string config_path = config;
  char* argv[] = {binary.data(), foreground.data(), config_flag.data(), config_path.data(), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, kBinary, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return;
  pid_ = pid;

  // A successful spawn does not mean that the port is open yet, so connections are tried every 10
  // ms for up to 5 s.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!can_connect(port_)) {
    int status = 0;
    // waitpid has reaped the child here, so its pid must not be signalled again; clearing it turns
    // stop() into a no-op.
    if (waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;  // exited on its own
    if (pid_ < 0 || std::chrono::steady_clock::now() > deadline) {
      stop();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TinyproxyProcess::~TinyproxyProcess() { stop(); }

void TinyproxyProcess::stop() {
  if (pid_ > 0) {
    // The wait after the signal reaps the child and holds back the removal of its directory until
    // it has exited.
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
}

std::string TinyproxyProcess::address() const { return "127.0.0.1:" + std::to_string(port_); }

}  // namespace lirova::testing
