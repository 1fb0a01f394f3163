/*
 * Checks how a failed download is sorted, how long to wait and whether to try again. failure_kind
 * sorts the result, parse_retry_after reads the server's wait, backoff_wait works one out, and
 * decide_retry is tested on the whole choice. The current time and the jitter are passed in as
 * arguments, so each expected value is exact and no test sleeps.
 */
#include "download/retry_policy.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace lirova {
namespace {

using namespace std::chrono_literals;

// Sets just the fields the cases vary; the others keep the defaults of DownloadResult.
DownloadResult failed(DownloadError error, long status = 0, NetworkTrouble trouble = NetworkTrouble::Other,
                      int system_error = 0) {
  DownloadResult result;
  result.error = error;
  result.status = status;
  result.network = trouble;
  result.system_error = system_error;
  return result;
}

TEST(RetryPolicy, FailuresAreSortedByWhetherWaitingHelps) {
  struct Case {
    const char* what;
    DownloadResult result;
    FailureKind kind;
  };
  // The error alone doesn't settle the kind: Network is Transient for a dropped connection but
  // Permanent when the trouble is Refused, and HttpStatus gives all three kinds depending on the
  // status.
  const Case cases[] = {
      {"refused connection", failed(DownloadError::Network, 0, NetworkTrouble::Connect), FailureKind::Transient},
      {"timed out", failed(DownloadError::Network, 200, NetworkTrouble::Timeout), FailureKind::Transient},
      {"body cut short", failed(DownloadError::Network, 200, NetworkTrouble::Dropped), FailureKind::Transient},
      {"503", failed(DownloadError::HttpStatus, 503), FailureKind::Transient},
      {"500", failed(DownloadError::HttpStatus, 500), FailureKind::Transient},
      {"429", failed(DownloadError::HttpStatus, 429), FailureKind::Transient},
      {"404", failed(DownloadError::HttpStatus, 404), FailureKind::Permanent},
      {"410", failed(DownloadError::HttpStatus, 410), FailureKind::Permanent},
      {"403", failed(DownloadError::HttpStatus, 403), FailureKind::Permanent},
      {"416", failed(DownloadError::HttpStatus, 416), FailureKind::StartOver},
      {"changed", failed(DownloadError::Changed), FailureKind::StartOver},
      {"redirect to file://", failed(DownloadError::Network, 302, NetworkTrouble::Refused), FailureKind::Permanent},
      {"disk full", failed(DownloadError::LowDiskSpace, 200, NetworkTrouble::Other, ENOSPC), FailureKind::Permanent},
      {"folder gone", failed(DownloadError::File, 200, NetworkTrouble::Other, ENOENT), FailureKind::Permanent},
      {"no permission", failed(DownloadError::File, 200, NetworkTrouble::Other, EACCES), FailureKind::Permanent},
      {"too large", failed(DownloadError::TooLarge, 200), FailureKind::Permanent},
  };
  for (const Case& c : cases) EXPECT_EQ(failure_kind(c.result), c.kind) << c.what;
}

TEST(RetryPolicy, RetryAfterInSecondsOrAsAnHttpDate) {
  // Sun, 06 Nov 1994 08:49:37 GMT
  const auto now = std::chrono::system_clock::from_time_t(784111777);
  EXPECT_EQ(parse_retry_after("120", now), 120s);
  // Zero is a real answer, try at once, and differs from the empty optional that malformed text
  // gives.
  EXPECT_EQ(parse_retry_after(" 0 ", now), 0s);
  EXPECT_EQ(parse_retry_after("Sun, 06 Nov 1994 08:50:07 GMT", now), 30s);
  // The two-digit year 94 must be read as 1994; 08:51:37 is then 120 seconds after now.
  EXPECT_EQ(parse_retry_after("Sunday, 06-Nov-94 08:51:37 GMT", now), 120s);
  EXPECT_EQ(parse_retry_after("Sun Nov  6 08:49:47 1994", now), 10s);
  EXPECT_EQ(parse_retry_after("Sat, 05 Nov 1994 08:49:37 GMT", now), 0s) << "a date gone by";
  for (const char* bad : {"", "-5", "1.5", "soon", "Sun, 06 Nov 1994 08:50:07 CET", "Sun, 06 Foo 1994 08:50:07 GMT",
                          "Sun, 06 Nov 1994 08:50:07 GMT trailing", "Sun, 32 Nov 1994 08:50:07 GMT"})
    EXPECT_FALSE(parse_retry_after(bad, now).has_value()) << bad;
}

TEST(RetryPolicy, BackOffDoublesWithJitterUpToACap) {
  // The fields are the number of tries, the first wait and the cap.
  const RetrySettings settings{10, 1000ms, 60000ms};
  // Jitter runs from half the wait at 0.0 to the whole of it at 1.0. Try 3 doubles 1000 ms twice
  // to 4000, and jitter 0.5 takes three quarters of that, 3000.
  EXPECT_EQ(backoff_wait(1, settings, 0.0), 500ms);
  EXPECT_EQ(backoff_wait(1, settings, 1.0), 1000ms);
  EXPECT_EQ(backoff_wait(3, settings, 1.0), 4000ms);
  EXPECT_EQ(backoff_wait(3, settings, 0.5), 3000ms);
  EXPECT_EQ(backoff_wait(30, settings, 1.0), 60000ms);
  // Half of 60000 shows that the cap comes before the jitter. Doubling 999 times would overflow an
  // integer, so the large try number matters too.
  EXPECT_EQ(backoff_wait(1000, settings, 0.0), 30000ms);
}

TEST(RetryPolicy, DecisionHonoursTriesRetryAfterAndStartOver) {
  const auto now = std::chrono::system_clock::from_time_t(784111777);
  const RetrySettings settings;  // 5 tries
  DownloadResult busy = failed(DownloadError::HttpStatus, 429);
  busy.retry_after = "42";
  RetryDecision decision = decide_retry(busy, 1, settings, now, 0.3);
  EXPECT_TRUE(decision.retry);
  // The server's wait is taken as it stands; the jitter of 0.3 doesn't change it.
  EXPECT_EQ(decision.wait, 42s);
  busy.retry_after = "7200";  // longer than worth waiting for
  EXPECT_FALSE(decide_retry(busy, 1, settings, now, 0.3).retry);

  const DownloadResult cut = failed(DownloadError::Network, 200, NetworkTrouble::Dropped);
  // The number passed counts the try that has just failed, so 4 of 5 leaves one more.
  EXPECT_TRUE(decide_retry(cut, 4, settings, now, 0.0).retry);
  EXPECT_FALSE(decide_retry(cut, 5, settings, now, 0.0).retry) << "five tries in all";
  EXPECT_FALSE(decide_retry(failed(DownloadError::HttpStatus, 404), 1, settings, now, 0.0).retry);

  decision = decide_retry(failed(DownloadError::Changed), 1, settings, now, 1.0);
  EXPECT_TRUE(decision.retry && decision.from_zero);
  // Starting over doesn't back off, even with the jitter at its highest.
  EXPECT_EQ(decision.wait, 0ms);
}

}  // namespace
}  // namespace lirova
