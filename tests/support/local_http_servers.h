// Real HTTP peers on 127.0.0.1 for tests and benchmarks: a cpp-httplib
// server, a raw-socket peer that records the exact request bytes and can
// misbehave (cut-off answers, endless bodies, silence), and a tinyproxy
// process as a forwarding proxy.
#pragma once

#include <httplib.h>
#include <sys/types.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/test_files.h"

namespace lirova::testing {

// A loopback port that nothing listens on right now.
int unused_loopback_port();

// cpp-httplib server on a free loopback port (of 127.0.0.1 unless another
// host is named), serving from its own thread.
class LocalHttpServer {
 public:
  // Bound but not serving: add routes through http() (the port is known
  // already), then start().
  explicit LocalHttpServer(std::string host = "127.0.0.1");
  // Bound, with its routes, and serving.
  explicit LocalHttpServer(const std::function<void(httplib::Server&)>& add_routes, std::string host = "127.0.0.1");
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  httplib::Server& http() { return server_; }
  void start();
  bool running() const { return port_ > 0; }
  int port() const { return port_; }
  std::string url(std::string_view path) const;

 private:
  httplib::Server server_;
  std::string host_;
  int port_ = -1;
  std::thread thread_;
};

// One accepted connection of a RawHttpPeer, handed to its script.
class RawConnection {
 public:
  RawConnection(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}

  // False once the client has gone or the peer is stopping.
  bool send(std::string_view bytes);
  // Keeps the connection open and silent until the client goes or the peer stops.
  void stall();
  bool stopping() const { return stopping_; }

 private:
  int fd_;
  const std::atomic<bool>& stopping_;
};

struct RawReply {
  std::string bytes;   // written to the socket as they are
  bool stall = false;  // then keep the connection open and silent
};

// Reads each request (head, and a body by Content-Length), records its bytes
// and hands the connection to a script that writes whatever it likes, on a
// thread of its own; the connection closes when the script returns. A TLS
// client hello is recorded as it comes and the connection closed unanswered.
class RawHttpPeer {
 public:
  using Script = std::function<void(RawConnection& connection, const std::string& request)>;
  // The simple script: one reply for each request.
  using Responder = std::function<RawReply(const std::string& request)>;

  explicit RawHttpPeer(Script script);
  explicit RawHttpPeer(Responder responder);
  ~RawHttpPeer();
  RawHttpPeer(const RawHttpPeer&) = delete;
  RawHttpPeer& operator=(const RawHttpPeer&) = delete;

  bool running() const { return listener_ >= 0; }
  int port() const { return port_; }
  std::string url(std::string_view path = "") const;
  std::vector<std::string> requests() const;
  int request_count() const;

 private:
  void accept_loop();
  void serve(int connection);

  Script script_;
  int listener_ = -1;
  int port_ = -1;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

// The head of a request as received: its lines without CR LF, request line first.
std::vector<std::string> request_head_lines(const std::string& request);
// What follows the blank line of a request.
std::string request_body(const std::string& request);

// tinyproxy on a free loopback port with a throwaway configuration.
class TinyproxyProcess {
 public:
  static constexpr const char* kBinary = "/usr/bin/tinyproxy";
  static bool installed();

  TinyproxyProcess();
  ~TinyproxyProcess();
  TinyproxyProcess(const TinyproxyProcess&) = delete;
  TinyproxyProcess& operator=(const TinyproxyProcess&) = delete;

  bool running() const { return pid_ > 0; }
  // host:port
  std::string address() const;

 private:
  void stop();

  TempDir directory_{"lirova-tinyproxy"};
  int port_ = -1;
  pid_t pid_ = -1;
};

}  // namespace lirova::testing
