/*
 * Compares the bytes received so far with one fixed line, and keeps the timing of raises. After
 * request has promised a delayed raise, it refuses further ones until raised_later clears the
 * pending flag.
 */
#include "app/instance_message.h"

namespace lirova {
namespace {

PeerMessage read_exact(std::string_view received, std::string_view expected) {
  if (received.size() > expected.size()) return PeerMessage::Invalid;
  if (expected.substr(0, received.size()) != received) return PeerMessage::Invalid;
  return received.size() == expected.size() ? PeerMessage::Raise : PeerMessage::Incomplete;
}

}  // namespace

PeerMessage read_peer_message(std::string_view received) { return read_exact(received, kRaiseRequest); }

PeerMessage read_answer(std::string_view received) { return read_exact(received, kRaiseAnswer); }

RaiseGate::Verdict RaiseGate::request(Clock::time_point now) {
  if (pending_) return {Decision::AlreadyPending};
  if (!raised_before_ || now - last_raise_ >= interval_) {
    raised_before_ = true;
    last_raise_ = now;
    return {Decision::RaiseNow};
  }
  pending_ = true;
  // Rounded up, so that waiting the delay never ends inside the interval: 300.2 ms left gives 301.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(last_raise_ + interval_ - now);
  return {Decision::RaiseLater, wait < std::chrono::milliseconds(0) ? std::chrono::milliseconds(0) : wait};
}

void RaiseGate::raised_later(Clock::time_point now) {
  pending_ = false;
  raised_before_ = true;
  last_raise_ = now;
}

}  // namespace lirova
