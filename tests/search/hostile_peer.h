// A misbehaving HTTP peer on 127.0.0.1 for the bad-input tests: it reads each
// request and then hands the connection to a script that writes whatever it
// likes (cut-off answers, endless bodies, silence). Plus the answers and
// bodies those tests send.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace lirova::testing {

class HostileConnection {
 public:
  HostileConnection(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}

  // False once the client has gone or the peer is stopping.
  bool send(std::string_view bytes);
  // Keeps the connection open and silent until the client goes or the peer stops.
  void stall();
  bool stopping() const { return stopping_; }

 private:
  int fd_;
  const std::atomic<bool>& stopping_;
};

class HostilePeer {
 public:
  // Runs on a thread of its own for each request; the connection closes when it returns.
  using Script = std::function<void(HostileConnection& connection, const std::string& request)>;

  explicit HostilePeer(Script script);
  ~HostilePeer();
  HostilePeer(const HostilePeer&) = delete;
  HostilePeer& operator=(const HostilePeer&) = delete;

  bool running() const { return listener_ >= 0; }
  // "http://127.0.0.1:PORT", naming no path.
  std::string url() const;
  int requests() const { return requests_; }

 private:
  void accept_loop();
  void serve(int fd);

  Script script_;
  int listener_ = -1;
  int port_ = -1;
  std::atomic<bool> stopping_{false};
  std::atomic<int> requests_{0};
  std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

// A JSON answer with `count` songs.
std::string songs_answer(int count);

// data as one gzip stream.
std::string gzip(std::string_view data);

// A gzip stream that inflates to `gigabytes` GiB of zero bytes, built from one
// compressed mebibyte repeated, so it costs about a kilobyte per mebibyte.
std::string gzip_bomb(int gigabytes);

// Peak resident memory of this process so far, in MiB.
long peak_rss_mib();

}  // namespace lirova::testing
