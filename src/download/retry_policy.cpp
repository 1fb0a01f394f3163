/*
 * Sorts a failed transfer into transient, start-over or permanent and turns that, with the number
 * of tries, into a retry and its wait. decide_retry drives the rest: failure_kind picks the class,
 * backoff_wait gives the usual wait, and a readable Retry-After on an HTTP error replaces it.
 * Nothing is remembered between calls, so the caller supplies the try count, the time and the
 * jitter.
 */
#include "download/retry_policy.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

namespace lirova {
namespace {

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Gives 0 to 11, as tm_mon counts months. The match is exact, case included; -1 makes the range
// check in parse_http_date reject the date.
int month_number(const char* name) {
  for (int i = 0; i < 12; ++i)
    if (std::string_view(name) == kMonths[i]) return i;
  return -1;
}

// The three forms HTTP allows for a date (RFC 9110, 5.6.7), always in GMT.
std::optional<std::time_t> parse_http_date(const std::string& text) {
  std::tm tm{};
  // Each buffer is one byte longer than its sscanf width, for the closing NUL. %n is not counted
  // in sscanf's result, so the field count together with consumed equal to the text's length means
  // a full match with nothing trailing. The weekday is read but not compared with the date.
  char weekday[16] = {}, month[4] = {}, zone[4] = {};
  int consumed = 0;
  bool parsed = false;
  // Sun, 06 Nov 1994 08:49:37 GMT
  if (std::sscanf(text.c_str(), "%15[A-Za-z], %2d %3s %4d %2d:%2d:%2d %3s%n", weekday, &tm.tm_mday, month, &tm.tm_year,
                  &tm.tm_hour, &tm.tm_min, &tm.tm_sec, zone, &consumed) == 8 &&
      static_cast<std::size_t>(consumed) == text.size()) {
    parsed = true;
    // Sunday, 06-Nov-94 08:49:37 GMT
  } else if (std::sscanf(text.c_str(), "%15[A-Za-z], %2d-%3s-%2d %2d:%2d:%2d %3s%n", weekday, &tm.tm_mday, month,
                         &tm.tm_year, &tm.tm_hour, &tm.tm_min, &tm.tm_sec, zone, &consumed) == 8 &&
             static_cast<std::size_t>(consumed) == text.size()) {
    // Two-digit years: the nearest century that is not more than 50 years ahead.
    tm.tm_year += tm.tm_year < 70 ? 2000 : 1900;
    parsed = true;
    // Sun Nov  6 08:49:37 1994
  } else if (std::sscanf(text.c_str(), "%3s %3s %2d %2d:%2d:%2d %4d%n", weekday, month, &tm.tm_mday, &tm.tm_hour,
                         &tm.tm_min, &tm.tm_sec, &tm.tm_year, &consumed) == 7 &&
             static_cast<std::size_t>(consumed) == text.size()) {
    // This form carries no zone, so one is filled in to pass the GMT test shared by all three.
    std::snprintf(zone, sizeof zone, "GMT");
    parsed = true;
  }
  if (!parsed || std::string_view(zone) != "GMT") return std::nullopt;
  tm.tm_mon = month_number(month);
  // Second 60 is let through for leap seconds. The year is still the full one here, such as 1994;
  // tm counts from 1900, so it becomes 94 below, and timegm reads the fields as UTC whatever the
  // local zone.
  if (tm.tm_mon < 0 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 60 ||
      tm.tm_year < 1970 || tm.tm_year > 9999)
    return std::nullopt;
  tm.tm_year -= 1900;
  return timegm(&tm);
}

}  // namespace

FailureKind failure_kind(const DownloadResult& result) {
  switch (result.error) {
    case DownloadError::Network:
      return result.network == NetworkTrouble::Refused ? FailureKind::Permanent : FailureKind::Transient;
    case DownloadError::HttpStatus:
      if (result.status >= 500 || result.status == 408 || result.status == 429) return FailureKind::Transient;
      // The range asked for lies past the end: the part is of another file.
      if (result.status == 416) return FailureKind::StartOver;
      return FailureKind::Permanent;
    case DownloadError::Changed: return FailureKind::StartOver;
    case DownloadError::File:
      // Another transfer of ours writes that part file; it will be done.
      return result.system_error == EBUSY ? FailureKind::Transient : FailureKind::Permanent;
    case DownloadError::None:
    case DownloadError::MissingModule:
    case DownloadError::TooLarge:
    case DownloadError::LowDiskSpace:
    case DownloadError::Rename: break;
  }
  return FailureKind::Permanent;
}

std::optional<std::chrono::seconds> parse_retry_after(std::string_view value,
                                                      std::chrono::system_clock::time_point now) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  if (value.empty()) return std::nullopt;
  if (value.find_first_not_of("0123456789") == std::string_view::npos) {
    long long seconds = 0;
    for (const char c : value) {
      seconds = seconds * 10 + (c - '0');
      // Stopping at 2^40 keeps a long run of digits from overflowing the sum and leaves room for
      // the conversion to milliseconds when decide_retry compares it.
      if (seconds > (1LL << 40)) return std::chrono::seconds(1LL << 40);
    }
    return std::chrono::seconds(seconds);
  }
  const std::optional<std::time_t> date = parse_http_date(std::string(value));
  if (!date) return std::nullopt;
  const auto then = std::chrono::system_clock::from_time_t(*date);
  if (then <= now) return std::chrono::seconds(0);
  // Rounded up so that the wait does not end before the date: 1.2 s becomes 2 s.
  return std::chrono::ceil<std::chrono::seconds>(then - now);
}

std::chrono::milliseconds backoff_wait(int tries_done, const RetrySettings& settings, double jitter) {
  // With first_wait 1000 ms and 3 tries done this is 1000 * 2^2 = 4000 ms; jitter 0.5 then gives
  // 2000 + 2000 * 0.5 = 3000 ms. Doubles let a high try count run into the cap without integer
  // overflow.
  const double doubled = static_cast<double>(settings.first_wait.count()) * std::pow(2.0, std::max(0, tries_done - 1));
  const double longest = static_cast<double>(settings.longest_wait.count());
  const double wait = std::min(doubled, longest);
  const double spread = std::clamp(jitter, 0.0, 1.0);
  return std::chrono::milliseconds(static_cast<long long>(wait / 2 + wait / 2 * spread));
}

RetryDecision decide_retry(const DownloadResult& result, int tries_done, const RetrySettings& settings,
                           std::chrono::system_clock::time_point now, double jitter) {
  RetryDecision decision;
  const FailureKind kind = failure_kind(result);
  // The untouched decision means giving up. With max_tries 5, the failure of the fifth try ends
  // here.
  if (kind == FailureKind::Permanent || tries_done >= settings.max_tries) return decision;
  decision.retry = true;
  decision.from_zero = kind == FailureKind::StartOver;
  // A part that is not the start of this file is worth nothing: at once.
  decision.wait = decision.from_zero ? std::chrono::milliseconds(0) : backoff_wait(tries_done, settings, jitter);
  if (result.error == DownloadError::HttpStatus && !result.retry_after.empty()) {
    if (const auto asked = parse_retry_after(result.retry_after, now)) {
      // The server's wait replaces the backoff, whether shorter or longer, and gets no jitter. One
      // past the limit ends the retries rather than coming back too early; a value that cannot be
      // read leaves the backoff in place.
      if (*asked > settings.longest_retry_after) return RetryDecision{};
      decision.wait = std::max<std::chrono::milliseconds>(*asked, std::chrono::milliseconds(0));
    }
  }
  return decision;
}

}  // namespace lirova
