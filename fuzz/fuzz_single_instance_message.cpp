// What the running instance makes of the bytes a local peer sends, and how
// often it brings its window forward. Input: pieces cut at 0xFF bytes. The
// first is the peer's byte stream, fed in chunks whose sizes the second piece
// gives; the third is the same for the answer a later start reads. The rest
// are raise requests: the first byte of each says how many milliseconds
// passed since the one before.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/instance_message.h"
#include "fuzz_check.h"

namespace {

using lirova::PeerMessage;

// Feeds the stream in chunks, as the instance reads it, and checks each verdict
// against the plain meaning of "exactly the request, nothing more".
void check_stream(const std::string& stream, std::string_view sizes, std::string_view expected,
                  PeerMessage (*read)(std::string_view)) {
  std::string received;
  std::size_t at = 0;
  std::size_t next_size = 0;
  bool ended = false;
  while (at < stream.size() && !ended) {
    const std::size_t chunk = sizes.empty() ? 1 : 1 + static_cast<unsigned char>(sizes[next_size++ % sizes.size()]) % 8;
    // The instance never reads past one byte more than the request.
    const std::size_t room = expected.size() + 1 - received.size();
    const std::size_t take = std::min({chunk, room, stream.size() - at});
    received.append(stream, at, take);
    at += take;
    const PeerMessage verdict = read(received);
    const bool is_prefix = received.size() <= expected.size() && expected.substr(0, received.size()) == received;
    if (received == expected) {
      FUZZ_CHECK(verdict == PeerMessage::Raise);
      ended = true;
    } else if (is_prefix) {
      FUZZ_CHECK(verdict == PeerMessage::Incomplete);
    } else {
      FUZZ_CHECK(verdict == PeerMessage::Invalid);
      ended = true;
    }
    FUZZ_CHECK(received.size() <= expected.size() + 1);
  }
}

void check_gate(const std::vector<std::string>& requests) {
  using Clock = lirova::RaiseGate::Clock;
  constexpr std::chrono::milliseconds kInterval(500);
  lirova::RaiseGate gate(kInterval);
  Clock::time_point now{};
  std::optional<Clock::time_point> scheduled;
  std::optional<Clock::time_point> last_raise;
  std::optional<Clock::time_point> unanswered;  // a request no raise has followed yet
  const auto raise = [&](Clock::time_point at) {
    if (last_raise) FUZZ_CHECK(at - *last_raise >= kInterval);
    last_raise = at;
    unanswered.reset();
  };
  for (const std::string& request : requests) {
    const int step = request.empty() ? 0 : static_cast<unsigned char>(request[0]) * 8;
    const Clock::time_point next = now + std::chrono::milliseconds(step);
    if (scheduled && *scheduled <= next) {
      gate.raised_later(*scheduled);
      raise(*scheduled);
      scheduled.reset();
    }
    now = next;
    if (!unanswered) unanswered = now;
    const lirova::RaiseGate::Verdict verdict = gate.request(now);
    switch (verdict.decision) {
      case lirova::RaiseGate::Decision::RaiseNow:
        FUZZ_CHECK(!scheduled);
        raise(now);
        break;
      case lirova::RaiseGate::Decision::RaiseLater:
        FUZZ_CHECK(!scheduled);
        FUZZ_CHECK(verdict.delay >= std::chrono::milliseconds(0) && verdict.delay <= kInterval);
        scheduled = now + verdict.delay;
        break;
      case lirova::RaiseGate::Decision::AlreadyPending: FUZZ_CHECK(scheduled.has_value()); break;
    }
    // No request waits longer than an interval for its raise.
    if (unanswered) FUZZ_CHECK(scheduled && *scheduled - *unanswered <= kInterval);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> parts = lirova::fuzz::pieces(data, size, '\xff');
  const std::string_view sizes = parts.size() > 1 ? std::string_view(parts[1]) : std::string_view();
  check_stream(parts[0], sizes, lirova::kRaiseRequest, lirova::read_peer_message);
  if (parts.size() > 2) check_stream(parts[2], sizes, lirova::kRaiseAnswer, lirova::read_answer);
  if (parts.size() > 3) check_gate(std::vector<std::string>(parts.begin() + 3, parts.end()));
  return 0;
}
