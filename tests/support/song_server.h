// Songs served over raw sockets on 127.0.0.1 the way real song servers do,
// or fail to: Range and If-Range honoured (or ignored), and per request a
// fault of the test's choosing: an error status (with Retry-After), or the
// connection cut after so many body bytes. For the resume, retry and queue
// tests and the queue benchmark.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/local_http_servers.h"

namespace lirova::testing {

struct ServedSong {
  std::string body;
  std::string etag = "\"1\"";
  std::string last_modified = "Wed, 16 Dec 2026 10:00:00 GMT";
  bool ignore_range = false;       // always the whole file, with 200
  bool ignore_if_range = false;    // a range even when the validator differs
  long long bytes_per_second = 0;  // sent at about this pace; 0: as fast as it goes
};

struct SongFault {
  int status = 0;            // answer with this status and an empty body
  std::string retry_after;   // with status
  long long cut_after = -1;  // send this many body bytes, then close

  static SongFault answer(int status, std::string retry_after = {}) {
    return SongFault{status, std::move(retry_after), -1};
  }
  static SongFault cut(long long after) { return SongFault{0, {}, after}; }
};

class SongServer {
 public:
  // Decides a request's fault when none is queued: (path, first byte asked).
  using FaultChooser = std::function<SongFault(const std::string& path, long long from)>;

  SongServer();
  SongServer(const SongServer&) = delete;
  SongServer& operator=(const SongServer&) = delete;

  void put(const std::string& path, ServedSong song);
  // Changes a served song in place.
  void edit(const std::string& path, const std::function<void(ServedSong&)>& change);
  // The next request for path meets this fault (queued in order).
  void fail_next(const std::string& path, SongFault fault);
  void choose_faults(FaultChooser chooser);

  bool running() const { return peer_->running(); }
  std::string url(const std::string& path) const { return peer_->url(path); }
  std::string host() const { return "127.0.0.1:" + std::to_string(peer_->port()); }

  struct Seen {
    std::string path, range, if_range;
  };
  std::vector<Seen> requests() const;
  int requests_for(const std::string& path) const;

 private:
  void serve(RawConnection& connection, const std::string& request);

  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<const ServedSong>> songs_;  // shared: a request holds no copy
  std::map<std::string, std::vector<SongFault>> faults_;
  FaultChooser chooser_;
  std::vector<Seen> seen_;
  std::unique_ptr<RawHttpPeer> peer_;  // last: its threads end first
};

}  // namespace lirova::testing
