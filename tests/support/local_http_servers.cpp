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

constexpr int kPollMs = 50;
constexpr char kTlsHandshake = 0x16;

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

bool wait_readable(int fd, const std::atomic<bool>& stopping) {
  while (!stopping) {
    pollfd entry{fd, POLLIN, 0};
    const int ready = poll(&entry, 1, kPollMs);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
  return false;
}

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

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

}  // namespace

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

LocalHttpServer::LocalHttpServer(const std::function<void(httplib::Server&)>& add_routes) {
  add_routes(server_);
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) return;
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LocalHttpServer::~LocalHttpServer() {
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

std::string LocalHttpServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

// --- RawHttpServer ---

RawHttpServer::RawHttpServer(Responder responder) : responder_(std::move(responder)) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return;
  const sockaddr_in address = loopback(0);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0) {
    close(fd);
    return;
  }
  listener_ = fd;
  port_ = bound_port(fd);
  acceptor_ = std::thread([this] { accept_loop(); });
}

RawHttpServer::~RawHttpServer() {
  stopping_ = true;
  if (acceptor_.joinable()) acceptor_.join();
  for (std::thread& connection : connections_) connection.join();
  if (listener_ >= 0) close(listener_);
}

std::string RawHttpServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<std::string> RawHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void RawHttpServer::accept_loop() {
  while (wait_readable(listener_, stopping_)) {
    const int connection = accept(listener_, nullptr, nullptr);
    if (connection < 0) continue;
    std::lock_guard lock(mutex_);
    connections_.emplace_back([this, connection] { serve(connection); });
  }
}

void RawHttpServer::serve(int connection) {
  std::string request;
  std::size_t head_end = std::string::npos;
  std::size_t wanted = 0;
  char buffer[4096];
  while (head_end == std::string::npos || request.size() < wanted) {
    if (!wait_readable(connection, stopping_)) break;
    const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    request.append(buffer, static_cast<std::size_t>(got));
    if (request.front() == kTlsHandshake) {
      // A client speaking TLS: keep its hello as the request, then hang up.
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
      close(connection);
      return;
    }
    if (head_end == std::string::npos) {
      head_end = request.find("\r\n\r\n");
      if (head_end != std::string::npos) wanted = head_end + 4 + content_length(request.substr(0, head_end + 2));
    }
  }
  if (!request.empty()) {
    RawReply reply = responder_(request);
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    send_all(connection, reply.bytes);
    if (reply.stall) {
      while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
  }
  shutdown(connection, SHUT_WR);
  close(connection);
}

std::vector<std::string> request_head_lines(const std::string& request) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < request.size()) {
    const std::size_t end = request.find("\r\n", start);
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
  char pattern[] = "/tmp/lirova-tinyproxy-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return;
  directory_ = pattern;
  port_ = unused_loopback_port();
  const std::string config = directory_ + "/tinyproxy.conf";
  {
    std::ofstream out(config);
    out << "Port " << port_ << "\n"
        << "Listen 127.0.0.1\n"
        << "Timeout 30\n"
        << "MaxClients 16\n"
        << "Allow 127.0.0.1\n"
        << "LogLevel Critical\n"
        << "LogFile \"" << directory_ << "/tinyproxy.log\"\n";
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string binary = kBinary;
  std::string foreground = "-d";
  std::string config_flag = "-c";
  std::string config_path = config;
  char* argv[] = {binary.data(), foreground.data(), config_flag.data(), config_path.data(), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, kBinary, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return;
  pid_ = pid;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!can_connect(port_)) {
    int status = 0;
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
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  if (!directory_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
    directory_.clear();
  }
}

std::string TinyproxyProcess::address() const { return "127.0.0.1:" + std::to_string(port_); }

}  // namespace lirova::testing
