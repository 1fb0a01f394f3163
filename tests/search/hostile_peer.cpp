/*
 * Serves scripted replies from a loopback port and builds the bodies they send. One thread
 * accepts; each connection gets its own thread, which reads one request, runs the script and
 * closes the socket. Socket waits are short polls that recheck a shared stop flag, so destruction
 * can end idle or stalled connections. The gzip helpers drive zlib directly, and the larger one
 * assembles its stream by hand from repeated compressed blocks.
 */
#include "search/hostile_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace lirova::testing {
namespace {

// Bounds how long a waiting thread takes to notice the stop flag.
constexpr int kPollMs = 20;

// Waits for the socket to turn readable (or writable); false when the peer stops first.
bool wait_for(int fd, short events, const std::atomic<bool>& stopping) {
  while (!stopping) {
    pollfd entry{fd, events, 0};
    const int ready = poll(&entry, 1, kPollMs);
    // Errors and hang-ups also count as ready; the caller's next socket call reports them.
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
  return false;
}

std::size_t content_length(std::string_view head) {
  // The leading line break ties the match to the start of a header line, so "X-Content-Length:"
  // doesn't match. A missing header gives 0, which ends the request at its blank line.
  constexpr std::string_view kName = "\r\ncontent-length:";
  std::string lower(head);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::size_t at = lower.find(kName);
  if (at == std::string::npos) return 0;
  return static_cast<std::size_t>(std::strtoull(lower.c_str() + at + kName.size(), nullptr, 10));
}

// The request head and its body by Content-Length; empty when the client went first.
std::string read_request(int fd, const std::atomic<bool>& stopping) {
  std::string request;
  // Stays at the maximum until the blank line arrives, which keeps the loop reading. With the
  // blank line at offset 40 and a Content-Length of 5, it becomes 40 + 4 + 5 = 49.
  std::size_t wanted = std::string::npos;
  char buffer[16 * 1024];
  while (request.size() < wanted) {
    if (!wait_for(fd, POLLIN, stopping)) return {};
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    request.append(buffer, static_cast<std::size_t>(n));
    const std::size_t head_end = request.find("\r\n\r\n");
    if (wanted == std::string::npos && head_end != std::string::npos) {
      wanted = head_end + 4 + content_length(std::string_view(request).substr(0, head_end + 2));
    }
  }
  return request;
}

std::string compress_step(z_stream& stream, std::string_view in, int flush) {
  std::string out;
  char buffer[64 * 1024];
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  stream.avail_in = static_cast<uInt>(in.size());
  do {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    deflate(&stream, flush);
    // A full buffer may mean zlib still holds output, so the loop ends only once a call leaves
    // room and the input is used up.
    out.append(buffer, sizeof buffer - stream.avail_out);
  } while (stream.avail_out == 0 || stream.avail_in > 0);
  return out;
}

}  // namespace

bool HostileConnection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    if (!wait_for(fd_, POLLOUT, stopping_)) return false;
    // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE and end the
    // process. MSG_DONTWAIT makes a large write return partly done, so the stop flag is checked
    // between pieces.
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

void HostileConnection::stall() {
  char byte;
  while (!stopping_) {
    pollfd entry{fd_, POLLIN, 0};
    const int ready = poll(&entry, 1, kPollMs);
    // Readable with nothing to read: the client has closed its end.
    if (ready > 0 && recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0) return;
  }
}

HostilePeer::HostilePeer(Script script) : script_(std::move(script)) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Port 0 lets the system pick a free port, which getsockname reads back. On failure listener_
  // stays -1 and no thread starts.
  address.sin_port = 0;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    return;
  }
  listener_ = fd;
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

HostilePeer::~HostilePeer() {
  stopping_ = true;
  // The acceptor goes first: after that nothing adds to connections_, so the loop below needs no
  // lock. A script that ignores the stop flag would hold up its join.
  if (acceptor_.joinable()) acceptor_.join();
  for (std::thread& connection : connections_) connection.join();
  if (listener_ >= 0) close(listener_);
}

std::string HostilePeer::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void HostilePeer::accept_loop() {
  while (wait_for(listener_, POLLIN, stopping_)) {
    const int fd = accept(listener_, nullptr, nullptr);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    connections_.emplace_back([this, fd] { serve(fd); });
  }
}

void HostilePeer::serve(int fd) {
  const std::string request = read_request(fd, stopping_);
  if (!request.empty()) {
    // Counted before the script runs, so a client holding a reply is already included. Scripts of
    // different connections can run at the same time.
    ++requests_;
    HostileConnection connection(fd, stopping_);
    script_(connection, request);
  }
  close(fd);
}

std::string songs_answer(int count) {
  std::string json = R"({"code":200,"data":[)";
  for (int i = 1; i <= count; ++i) {
    const std::string n = std::to_string(i);
    if (i > 1) json += ",";
    json += R"({"title":"Song )" + n + R"(","author":"Singer )" + n + R"(","url":"http://m.example/)" + n + R"(.mp3"})";
  }
  return json + "]}";
}

std::string gzip(std::string_view data) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // deflateBound gives room for the whole stream, so a single Z_FINISH call completes it.
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::string gzip_bomb(int gigabytes) {
  const std::string mebibyte(std::size_t{1} << 20, '\0');
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // A full flush starts every later mebibyte from the same state, so their
  // compressed bytes are all alike.
  std::string stream_bytes = compress_step(stream, mebibyte, Z_FULL_FLUSH);
  // The first block also carries the gzip header, so the repeatable unit is taken from the second
  // and compared with the third.
  const std::string unit = compress_step(stream, mebibyte, Z_FULL_FLUSH);
  const std::string unit_again = compress_step(stream, mebibyte, Z_FULL_FLUSH);
  std::string tail = compress_step(stream, {}, Z_FINISH);
  deflateEnd(&stream);
  if (unit != unit_again || tail.size() < 8) return {};

  const std::size_t mebibytes = static_cast<std::size_t>(gigabytes) << 10;
  for (std::size_t i = 1; i < mebibytes; ++i) stream_bytes += unit;
  // The trailer: CRC-32 and length (mod 2^32) of everything inflated.
  const uLong one_crc = crc32(0, reinterpret_cast<const Bytef*>(mebibyte.data()), static_cast<uInt>(mebibyte.size()));
  uLong crc = one_crc;
  for (std::size_t i = 1; i < mebibytes; ++i) crc = crc32_combine(crc, one_crc, static_cast<z_off_t>(mebibyte.size()));
  const std::uint32_t size_mod = static_cast<std::uint32_t>(mebibytes << 20);
  // Drops zlib's own trailer, which describes only the three mebibytes actually compressed. For 4
  // GiB, size_mod wraps to 0.
  tail.resize(tail.size() - 8);
  // Gzip stores both numbers lowest byte first: 0x11223344 goes out as 44 33 22 11.
  for (int shift = 0; shift < 32; shift += 8) tail.push_back(static_cast<char>((crc >> shift) & 0xFF));
  for (int shift = 0; shift < 32; shift += 8) tail.push_back(static_cast<char>((size_mod >> shift) & 0xFF));
  return stream_bytes + tail;
}

long peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux reports ru_maxrss in KiB. It is a high-water mark, so earlier work in the same process
  // counts too.
  return usage.ru_maxrss / 1024;
}

}  // namespace lirova::testing
