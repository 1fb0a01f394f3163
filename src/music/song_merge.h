// One list out of several services' answers. Rows are ranked by page, then
// by place on the page, then by the services' order, so that the first rows
// of every service come before the second rows of any. Each answer arrives on
// its own: its rows go in at their ranked places and the rows already listed
// keep their order, so nothing the user sees changes place relative to the
// rest. A row whose title and singer match, once normalised, a listed row of
// another service folds into that row as one of its alternatives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "music/song_list.h"
#include "text/text.h"

namespace lirova {

// A title or a singer as compared: width and case folded (NFKC with case
// folding), white space taken out, and bracketed suffixes such as "(Live)"
// or "【伴奏】" dropped. UTF-8. A text that is all brackets stays.
Text comparison_form(std::string_view gb18030_text);
// The title and singer compared as one; empty when the title is, as a row
// without a title is never taken for another.
Text comparison_key(const Song& song);

class SongMerge {
 public:
  // services: type_keys in the order their rows rank at equal places.
  explicit SongMerge(std::vector<Text> services = {}) : services_(std::move(services)) {}

  // Starts over for a list emptied for a new query.
  void reset(std::vector<Text> services);

  struct Added {
    std::vector<std::size_t> rows;  // where the new rows are now, ascending
    std::size_t folded = 0;         // rows that went into listed ones as alternatives
  };
  // Page `page` of one service's answer, its rows in its order, into the list
  // (which only this merge has filled since the reset). The list never holds
  // more than max_rows: rows past that are left out.
  Added add_page(SongList& list, const Text& service, std::int32_t page, std::vector<Song> rows, std::size_t max_rows);

 private:
  struct Rank {
    std::int32_t page = 0;
    std::uint32_t place = 0;
    std::uint32_t service = 0;
    friend auto operator<=>(const Rank&, const Rank&) = default;
  };
  std::uint32_t service_rank(const Text& service) const;
  std::ptrdiff_t row_of(const Rank& rank) const;

  std::vector<Text> services_;
  std::vector<Rank> ranks_;  // one per listed row, ascending
  std::unordered_map<Text, std::vector<Rank>> ranks_by_key_;
};

}  // namespace lirova
