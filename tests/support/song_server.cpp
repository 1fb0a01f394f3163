/*
 * Answers HTTP requests on raw connections from an in-memory table of songs, spoiling an answer
 * where a fault is due. The peer hands a request to serve(), which logs it and picks song, start
 * offset and fault under one lock, then sends without the lock so that a slow song holds up no
 * other request. Stored songs are immutable: put() and edit() swap in a new one, and a request
 * under way finishes with the one it took.
 */
#include "support/song_server.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

namespace lirova::testing {
namespace {

std::string header_value(const std::vector<std::string>& lines, const std::string& name) {
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // A colon right behind the name rules out longer names, and the size test keeps that index
    // inside the line.
    if (line.size() <= name.size() || line[name.size()] != ':') continue;
    if (!std::equal(name.begin(), name.end(), line.begin(),
                    [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
      continue;
    std::string value = line.substr(name.size() + 1);
    // For a value of spaces alone the search gives npos, and the erase empties it.
    value.erase(0, value.find_first_not_of(' '));
    return value;
  }
  return {};
}

std::string reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 404: return "Not Found";
    case 410: return "Gone";
    case 429: return "Too Many Requests";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

}  // namespace

SongServer::SongServer()
    : peer_(std::make_unique<RawHttpPeer>(RawHttpPeer::Script(
          [this](RawConnection& connection, const std::string& request) { serve(connection, request); }))) {}

void SongServer::put(const std::string& path, ServedSong song) {
  std::lock_guard lock(mutex_);
  songs_[path] = std::make_shared<const ServedSong>(std::move(song));
}

// An unknown path starts from a default song. The change runs with mutex_ held, so it must not
// call back into this server.
void SongServer::edit(const std::string& path, const std::function<void(ServedSong&)>& change) {
  std::lock_guard lock(mutex_);
  ServedSong song = songs_.contains(path) ? *songs_[path] : ServedSong{};
  change(song);
  songs_[path] = std::make_shared<const ServedSong>(std::move(song));
}

void SongServer::fail_next(const std::string& path, SongFault fault) {
  std::lock_guard lock(mutex_);
  faults_[path].push_back(std::move(fault));
}

void SongServer::choose_faults(FaultChooser chooser) {
  std::lock_guard lock(mutex_);
  chooser_ = std::move(chooser);
}

std::vector<SongServer::Seen> SongServer::requests() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

int SongServer::requests_for(const std::string& path) const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count_if(seen_.begin(), seen_.end(), [&](const Seen& s) { return s.path == path; }));
}

void SongServer::serve(RawConnection& connection, const std::string& request) {
  const std::vector<std::string> lines = request_head_lines(request);
  if (lines.empty()) return;
  const std::string& first = lines[0];
  const auto space = first.find(' ');
  // The path lies between the first two spaces: in "GET /a.mp3 HTTP/1.1" they are at 3 and 10,
  // leaving 6 characters.
  const std::string path = first.substr(space + 1, first.find(' ', space + 1) - space - 1);
  const std::string range = header_value(lines, "Range");
  const std::string if_range = header_value(lines, "If-Range");

  std::shared_ptr<const ServedSong> shared = std::make_shared<const ServedSong>();
  SongFault fault;
  bool found = false;
  long long from = 0;
  {
    std::lock_guard lock(mutex_);
    seen_.push_back({path, range, if_range});
    if (auto it = songs_.find(path); it != songs_.end()) {
      shared = it->second;
      found = true;
    }
    const ServedSong& song = *shared;
    // A validator matching neither tag nor date leaves from at 0, so the whole new file goes out
    // instead of a tail that would not fit the client's old part.
    const bool validator_holds = if_range.empty() || if_range == song.etag || if_range == song.last_modified;
    if (found && range.starts_with("bytes=") && !song.ignore_range && (validator_holds || song.ignore_if_range))
      from = std::stoll(range.substr(6));
    if (auto it = faults_.find(path); it != faults_.end() && !it->second.empty()) {
      // A queued fault is used up by one request; the chooser is asked only when none is queued,
      // also under the lock.
      fault = it->second.front();
      it->second.erase(it->second.begin());
    } else if (chooser_) {
      fault = chooser_(path, from);
    }
  }
  const ServedSong& song = *shared;
  // A missing song outranks a fault, and a cut has status 0, so it keeps the ordinary status.
  // "bytes=0-" is answered with 200.
  const int status = !found ? 404 : fault.status != 0 ? fault.status : from > 0 ? 206 : 200;
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\nConnection: close\r\n";
  if (!fault.retry_after.empty()) head += "Retry-After: " + fault.retry_after + "\r\n";
  if (status != 200 && status != 206) {
    connection.send(head + "Content-Length: 0\r\n\r\n");
    return;
  }
  const long long size = static_cast<long long>(song.body.size());
  if (from > size) from = size;
  head += "Content-Type: audio/mpeg\r\nETag: " + song.etag + "\r\nLast-Modified: " + song.last_modified + "\r\n";
  if (status == 206)
    head += "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(size - 1) + "/" +
            std::to_string(size) + "\r\n";
  // The full remainder is announced even when a cut follows: with 1000 bytes, from 400 and a cut
  // after 100, the head says 600 and the client can tell the body is short.
  head += "Content-Length: " + std::to_string(size - from) + "\r\n\r\n";
  if (!connection.send(head)) return;
  std::string_view body(song.body);
  body.remove_prefix(static_cast<std::size_t>(from));
  if (fault.cut_after >= 0) body = body.substr(0, static_cast<std::size_t>(fault.cut_after));
  if (song.bytes_per_second <= 0) {
    connection.send(body);
    return;
  }
  // Twenty pieces a second.
  const std::size_t piece = static_cast<std::size_t>(std::max(1LL, song.bytes_per_second / 20));
  while (!body.empty() && !connection.stopping()) {
    if (!connection.send(body.substr(0, piece))) return;
    body.remove_prefix(std::min(piece, body.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace lirova::testing
