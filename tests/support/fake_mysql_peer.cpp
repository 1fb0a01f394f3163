/*
 * Plays the server's side of a MySQL login over loopback, far enough to see what a client gives
 * away. An accept thread starts one thread per connection, and serve() there sends the greeting,
 * reads the login answer, may ask for another plugin and then only listens. Bytes received on all
 * connections go into one string under a mutex, while the counters and the stop flag are atomics.
 * Each wait is a short poll, so stop() can end the threads without waking them.
 */
#include "support/fake_mysql_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <vector>

namespace lirova::testing {
namespace {

// What a MariaDB 10.11 server offers, local files included.
constexpr std::uint32_t kServerCapabilities =
    0x1 | 0x4 | 0x8 | kClientLocalFiles | 0x200 | 0x2000 | 0x8000 | 0x10000 | 0x20000 | 0x80000 | 0x200000;
constexpr char kScramble[] = "abcdefghijklmnopqrst";  // 20 bytes

// Lowest byte first, as the protocol wants its integers: 300 in 3 bytes goes out as 2c 01 00.
void put_le(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

bool send_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a client that has
    // hung up into a failed send instead of a SIGPIPE that would end the test program.
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

bool send_packet(int fd, std::uint8_t sequence, const std::string& payload) {
  std::string packet;
  // The packet header is three bytes of payload length, then the sequence number; the length does
  // not count the header itself.
  put_le(packet, static_cast<std::uint32_t>(payload.size()), 3);
  packet += static_cast<char>(sequence);
  return send_all(fd, packet + payload);
}

std::string greeting(const std::string& plugin) {
  std::string out;
  out += '\x0a';
  out += std::string("5.5.5-10.11.0-MariaDB") + '\0';
  put_le(out, 7, 4);  // connection id
  // The scramble travels in two pieces, 8 bytes here and 12 further down, and the capability flags
  // are likewise split into a low and a high half. The 21 between them is the scramble's 20 bytes
  // and its closing NUL.
  out.append(kScramble, 8);
  out += '\0';
  put_le(out, kServerCapabilities & 0xffff, 2);
  out += '\x2d';      // utf8mb4
  put_le(out, 2, 2);  // autocommit
  put_le(out, kServerCapabilities >> 16, 2);
  out += static_cast<char>(21);
  out += std::string(10, '\0');
  out.append(kScramble + 8, 12);
  out += '\0';
  out += plugin + '\0';
  return out;
}

}  // namespace

FakeMysqlPeer::FakeMysqlPeer(FakeMysqlLogin login) : login_(std::move(login)) { start(); }

FakeMysqlPeer::FakeMysqlPeer() : silent_(true) { start(); }

FakeMysqlPeer::~FakeMysqlPeer() { stop(); }

void FakeMysqlPeer::start() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  // The port is left 0, so the system picks a free one and getsockname() reads it back. If a step
  // fails, port() stays 0 and no thread is started.
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 8) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return;
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] {
    std::vector<std::thread> served;
    while (!stopping_) {
      pollfd waiting{listener_, POLLIN, 0};
      // A timeout of 20 ms lets the loop look at stopping_ again even when nobody connects.
      if (::poll(&waiting, 1, 20) <= 0) continue;
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ++connections_;
      served.emplace_back([this, fd] {
        serve(fd);
        ::close(fd);
      });
    }
    for (std::thread& one : served) one.join();
  });
}

void FakeMysqlPeer::stop() {
  // The flag comes first so that the accept thread, which joins its connection threads, can
  // finish; the listener is closed only once nobody polls it. A second call finds nothing to join
  // or close.
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) ::close(listener_);
  listener_ = -1;
}

std::string FakeMysqlPeer::received() const {
  const std::lock_guard lock(mutex_);
  return received_;
}

void FakeMysqlPeer::serve(int fd) {
  // Reads one packet, or nothing once the client has gone or the peer stops.
  std::string pending;
  // A negative patience waits until the client leaves or the peer stops. Otherwise each pass
  // counts as 20 ms, so 2000 allows 100 passes. Bytes beyond the packet returned stay in pending
  // for the next call.
  const auto read_packet = [&](int patience_ms = -1) -> std::optional<std::string> {
    for (int waited = 0; !stopping_ && (patience_ms < 0 || waited < patience_ms); waited += 20) {
      if (pending.size() >= 4) {
        const std::size_t length = static_cast<unsigned char>(pending[0]) |
                                   static_cast<unsigned char>(pending[1]) << 8 |
                                   static_cast<unsigned char>(pending[2]) << 16;
        if (pending.size() >= 4 + length) {
          std::string payload = pending.substr(4, length);
          pending.erase(0, 4 + length);
          return payload;
        }
      }
      pollfd waiting{fd, POLLIN, 0};
      if (::poll(&waiting, 1, 20) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return std::nullopt;
      pending.append(buffer, static_cast<std::size_t>(n));
      const std::lock_guard lock(mutex_);
      received_.append(buffer, static_cast<std::size_t>(n));
    }
    return std::nullopt;
  };

  if (silent_) {
    while (read_packet()) {
    }
    return;
  }
  if (!send_packet(fd, 0, greeting(login_.greeting_plugin))) return;
  const std::optional<std::string> answer = read_packet();
  if (!answer || answer->size() < 4) return;
  // The login answer opens with the client's flags, lowest byte first: 80 00 00 00 reads as 0x80,
  // which is kClientLocalFiles.
  std::uint32_t capabilities = 0;
  for (int i = 0; i < 4; ++i)
    capabilities |= static_cast<std::uint32_t>(static_cast<unsigned char>((*answer)[i])) << (8 * i);
  capabilities_ = capabilities;
  if (!login_.switch_to.empty()) {
    // Sequence 2 follows the greeting's 0 and the client's 1; the leading 0xfe marks a request to
    // switch plugins.
    send_packet(fd, 2, '\xfe' + login_.switch_to + '\0' + login_.switch_data);
  }
  // Whatever the client says next is recorded; the login never succeeds.
  // A client that has sent its answer waits for ours: it is not kept waiting.
  while (read_packet(2000)) {
  }
}

}  // namespace lirova::testing
