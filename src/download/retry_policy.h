// What to do after a download failed: try again later (and whether from the
// part file or from zero), or give up with the reason. Pure functions; the
// clock and the random source belong to the caller.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "download/download.h"

namespace lirova {

struct RetrySettings {
  int max_tries = 5;  // tries in all, the first included
  std::chrono::milliseconds first_wait{1000};
  std::chrono::milliseconds longest_wait{std::chrono::minutes(5)};
  // A Retry-After longer than this is not waited for: the item fails.
  std::chrono::milliseconds longest_retry_after{std::chrono::hours(1)};
};

enum class FailureKind {
  Transient,  // may well work later: refused or timed-out connection, 5xx, 408, 429, a body cut short
  StartOver,  // the part file cannot be continued (changed on the server, 416): again, from zero
  Permanent,  // will not work by waiting: 404, 410, a refused scheme, a full disk, a folder gone, ...
};

FailureKind failure_kind(const DownloadResult& result);

// A Retry-After value: delay-seconds, or an HTTP date (IMF-fixdate, RFC 850
// or asctime form) counted from now. Nothing when it is neither; a date in
// the past is zero.
std::optional<std::chrono::seconds> parse_retry_after(std::string_view value,
                                                      std::chrono::system_clock::time_point now);

// The wait before try number `tries_done + 1`: first_wait doubled for each
// try after the first, capped at longest_wait, and spread by jitter (0 to 1,
// from the caller's random source) over its upper half so that many items
// failed at once do not come back at once.
std::chrono::milliseconds backoff_wait(int tries_done, const RetrySettings& settings, double jitter);

struct RetryDecision {
  bool retry = false;
  bool from_zero = false;  // drop the part file first
  std::chrono::milliseconds wait{0};
};

// After try number tries_done (1 for the first) ended in result.
RetryDecision decide_retry(const DownloadResult& result, int tries_done, const RetrySettings& settings,
                           std::chrono::system_clock::time_point now, double jitter);

}  // namespace lirova
