// What a later start and the running instance say to each other over the
// single-instance socket, without Qt, so that it can be fuzzed on its own.
// A later start sends one line, "raise\n"; the running instance answers
// "ok\n". Anything else, or more, is not Lirova talking.
#pragma once

#include <chrono>
#include <string_view>

namespace lirova {

inline constexpr std::string_view kRaiseRequest = "raise\n";
inline constexpr std::string_view kRaiseAnswer = "ok\n";

enum class PeerMessage {
  Incomplete,  // a beginning of the request; wait for more
  Raise,       // the whole request, nothing after it
  Invalid,     // anything else: drop the peer
};

// received: every byte a peer has sent so far.
PeerMessage read_peer_message(std::string_view received);

// received: every byte the running instance has answered so far.
PeerMessage read_answer(std::string_view received);

// Brings the window forward at most once an interval however many requests
// arrive; requests inside an interval fold into one at its end.
class RaiseGate {
 public:
  using Clock = std::chrono::steady_clock;
  explicit RaiseGate(std::chrono::milliseconds interval) : interval_(interval) {}

  enum class Decision { RaiseNow, RaiseLater, AlreadyPending };
  struct Verdict {
    Decision decision;
    std::chrono::milliseconds delay{0};  // for RaiseLater: when to call raised_later
  };
  Verdict request(Clock::time_point now);
  // The raise that RaiseLater promised has happened.
  void raised_later(Clock::time_point now);

 private:
  std::chrono::milliseconds interval_;
  Clock::time_point last_raise_{};
  bool raised_before_ = false;
  bool pending_ = false;
};

}  // namespace lirova
