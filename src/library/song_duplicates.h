// When two songs in one list are the same song: the same address, or the
// same title and singer from another service (the same title and singer on
// one service may well be two recordings, and both are kept).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lirova {

// The songs of a list kept so far, in the form they are stored (UTF-8).
// Built for imports of a hundred thousand songs: the texts go into one
// buffer and the tables hold offsets, so a song costs no allocation.
class DuplicateFinder {
 public:
  // Room for this many songs, so that a long import does not rehash.
  void reserve(std::size_t songs);
  // True when the song is a duplicate of one kept; otherwise it is kept.
  bool seen_else_keep(std::string_view service, std::string_view url, std::string_view title, std::string_view singer);
  // Keeps a song without asking (one already in the list).
  void keep(std::string_view service, std::string_view url, std::string_view title, std::string_view singer);

 private:
  struct Span {
    std::uint32_t offset = 0, size = 0;
  };
  // A title and singer, and the services it was kept from: all that matters
  // is whether there is one other than a given one.
  struct Name {
    Span key;  // title, NUL, singer: without case or spaces at the ends
    Span first_service;
    bool several = false;
  };
  // Open addressing; the size a power of two. A slot holds the upper half of
  // its key's hash above the index + 1 (0: empty), so that a probe past
  // another key rarely reads that key's text.
  using Slots = std::vector<std::uint64_t>;
  static std::uint64_t slot_entry(std::uint64_t hash, std::size_t index) {
    return (hash & 0xFFFFFFFF00000000u) | (index + 1);
  }
  static std::size_t index_of(std::uint64_t entry) { return static_cast<std::size_t>(entry & 0xFFFFFFFFu) - 1; }

  std::string_view text(Span span) const { return std::string_view(texts_).substr(span.offset, span.size); }
  Span add_text(std::string_view s);
  Span add_name_key(std::string_view title, std::string_view singer);
  // The slot where key is, or the empty slot where it would go.
  template <class KeyOf>
  std::size_t slot_of(const Slots& slots, std::string_view key, std::uint64_t hash, KeyOf key_of) const;
  void grow_if_full();
  void add_service(std::size_t slot, std::uint64_t hash, Span key, std::string_view service);

  std::string texts_;
  std::vector<Span> urls_;
  std::vector<Name> names_;
  Slots url_slots_, name_slots_;
};

}  // namespace lirova
