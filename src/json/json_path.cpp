/*
 * Splits a path into segments from left to right, with one reader for bracketed indexes and one
 * for names, both moving a shared position past what they took. The first failure discards the
 * whole path, so no partial result comes out. An index that is already a number becomes a segment
 * without parsing.
 */
#include "json/json_path.h"

#include <limits>

namespace lirova {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads "[digits]" at pos; advances pos past the closing bracket.
std::optional<PathSegment> read_index(std::string_view path, std::size_t& pos) {
  std::size_t i = pos + 1;  // past "["
  const std::size_t first_digit = i;
  while (i < path.size() && is_digit(path[i])) ++i;
  if (i == first_digit || i >= path.size() || path[i] != ']') return std::nullopt;

  std::string_view digits = path.substr(first_digit, i - first_digit);
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);

  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  PathSegment segment;
  segment.is_index = true;
  segment.name = std::string(digits);
  for (char c : digits) {
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, which could wrap: 1844674407370955161 still takes a 5, giving
    // exactly kMax, but saturates on a 6. The name keeps all the digits.
    if (segment.index > (kMax - d) / 10) {
      segment.index = kMax;
      break;
    }
    segment.index = segment.index * 10 + d;
  }
  pos = i + 1;
  return segment;
}

std::optional<PathSegment> read_name(std::string_view path, std::size_t& pos) {
  std::size_t end = path.find_first_of(".[", pos);
  if (end == std::string_view::npos) end = path.size();
  // Refuses "a..b" and a trailing dot, as in "a.".
  if (end == pos) return std::nullopt;
  PathSegment segment;
  segment.name = std::string(path.substr(pos, end - pos));
  pos = end;
  return segment;
}

}  // namespace

std::optional<Path> parse_path(std::string_view path) {
  Path segments;
  std::size_t pos = 0;
  while (pos < path.size()) {
    std::optional<PathSegment> segment;
    if (path[pos] == '[') {
      segment = read_index(path, pos);
    } else if (pos == 0) {
      segment = read_name(path, pos);
    } else if (path[pos] == '.') {
      ++pos;
      segment = read_name(path, pos);
    }
    // Also empty when no branch matched: in "a[1]b" the b follows the bracket without a dot.
    if (!segment) return std::nullopt;
    segments.push_back(std::move(*segment));
  }
  return segments;
}

PathSegment index_segment(std::int64_t index) {
  PathSegment segment;
  segment.name = std::to_string(index);
  if (index >= 0) {
    segment.is_index = true;
    segment.index = static_cast<std::uint64_t>(index);
  }
  return segment;
}

}  // namespace lirova
