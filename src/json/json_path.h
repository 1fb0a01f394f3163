// Paths such as data[3].title, taken apart into segments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lirova {

struct PathSegment {
  bool is_index = false;
  // A member name (UTF-8), or for an index segment its decimal digits without
  // leading zeros: an index also selects the object member of that name.
  std::string name;
  // The index value; saturates, as no array gets that long.
  std::uint64_t index = 0;
};

using Path = std::vector<PathSegment>;

// The segments of a UTF-8 path; the empty path gives no segments. Nothing for
// an empty segment, a non-numeric or unclosed index, or a name glued to the
// end of an index segment ("a[1]b").
std::optional<Path> parse_path(std::string_view path);

// The index segment for a non-negative index, or the member-name segment
// "-3" for a negative one.
PathSegment index_segment(std::int64_t index);

}  // namespace lirova
