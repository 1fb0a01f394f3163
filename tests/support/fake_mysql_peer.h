// Something on 127.0.0.1 that answers like a MySQL server, for the tests of
// what the feedback store gives away: it greets, reads the client's login
// and then asks for the login plugin the test names, recording every byte
// the client sends. Or it says nothing at all.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace lirova::testing {

struct FakeMysqlLogin {
  // The plugin named in the greeting, and the one asked for after the
  // client's first answer (an AuthSwitchRequest); empty: no switch.
  std::string greeting_plugin = "mysql_native_password";
  std::string switch_to;
  std::string switch_data;  // the plugin's data in the switch, e.g. a dialog's prompt
};

class FakeMysqlPeer {
 public:
  // Greets every connection and asks for what login says.
  explicit FakeMysqlPeer(FakeMysqlLogin login);
  // Accepts every connection and never sends a byte.
  static FakeMysqlPeer silent() { return FakeMysqlPeer(); }
  ~FakeMysqlPeer();
  FakeMysqlPeer(FakeMysqlPeer&& other) = delete;
  FakeMysqlPeer& operator=(const FakeMysqlPeer&) = delete;

  int port() const { return port_; }
  int connections() const { return connections_; }
  // Everything the clients sent, packet headers included.
  std::string received() const;
  // The capability flags of the last client's login answer; 0 before one.
  std::uint32_t client_capabilities() const { return capabilities_; }
  // Drops every connection and stops listening.
  void stop();

 private:
  FakeMysqlPeer();
  void start();
  void serve(int fd);

  bool silent_ = false;
  FakeMysqlLogin login_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::atomic<std::uint32_t> capabilities_{0};
  mutable std::mutex mutex_;
  std::string received_;
  std::thread thread_;
};

// Capability bit of a client that would load local files for the server.
inline constexpr std::uint32_t kClientLocalFiles = 0x80;

}  // namespace lirova::testing
