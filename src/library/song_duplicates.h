// When two songs in one list are the same song: the same address, or the
// same title and singer from another service (the same title and singer on
// one service may well be two recordings, and both are kept).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lirova {

// The texts a song is told apart by, in the form they are stored (UTF-8).
struct SongKeyTexts {
  std::string service, url, title, singer;
};

// The songs of a list kept so far. Built for imports of a hundred thousand
// songs: it holds hashes and the numbers the songs came with, not their
// texts, and reads a kept song's texts back from its caller only when a new
// song hashes alike, to tell a match from a clash. Copying every address
// and name made it the largest cost of an import after SQLite's own.
class DuplicateFinder {
 public:
  // Fills in the texts of the song handed in under this number.
  using ReadBack = std::function<void(std::uint32_t song, SongKeyTexts& texts)>;
  explicit DuplicateFinder(ReadBack read_back) : read_back_(std::move(read_back)) {}

  // A song's hashes, worked out ahead of its turn so that its slots come
  // into the cache while earlier songs are decided: a long import otherwise
  // waits on memory for every song.
  struct Hashes {
    std::uint64_t url = 0, name = 0;
    bool named = false;  // a title or a singer: no name, only the address tells
  };

  // Room for this many songs, so that a long import does not rehash.
  void reserve(std::size_t songs);
  Hashes hashes_of(std::string_view url, std::string_view title, std::string_view singer);
  // True when the song is a duplicate of one kept; otherwise it is kept
  // under its number (numbers below 2^32 - 1; each song its own). hashes
  // are the song's own, from hashes_of().
  bool seen_else_keep(std::uint32_t song, const Hashes& hashes, std::string_view service, std::string_view url,
                      std::string_view title, std::string_view singer);
  bool seen_else_keep(std::uint32_t song, std::string_view service, std::string_view url, std::string_view title,
                      std::string_view singer) {
    return seen_else_keep(song, hashes_of(url, title, singer), service, url, title, singer);
  }
  // Keeps a song without asking (one already in the list).
  void keep(std::uint32_t song, std::string_view service, std::string_view url, std::string_view title,
            std::string_view singer);

 private:
  // A kept address, or a kept title and singer with the services it was
  // kept from: all that matters is whether there is one other than a given
  // one. low_hash is the lower half of the key's hash, the upper half being
  // in its slot, so that the tables can grow without reading texts back.
  struct Address {
    std::uint32_t song = 0, low_hash = 0;
  };
  struct Name {
    std::uint32_t song = 0, low_hash = 0;
    std::uint32_t first_service = 0;
    bool several = false;
  };
  // Open addressing; the size a power of two. A slot holds the upper half of
  // its key's hash above the entry's index + 1 (0: empty), so that a probe
  // past another key rarely reads that key back.
  using Slots = std::vector<std::uint64_t>;
  static std::uint64_t slot_entry(std::uint64_t hash, std::size_t index) {
    return (hash & 0xFFFFFFFF00000000u) | (index + 1);
  }
  static std::size_t index_of(std::uint64_t entry) { return static_cast<std::size_t>(entry & 0xFFFFFFFFu) - 1; }
  static std::uint64_t full_hash(std::uint64_t entry, std::uint32_t low_hash) {
    return (entry & 0xFFFFFFFF00000000u) | low_hash;
  }

  // The slot where the key is (same(index) says so), or the empty slot where
  // it would go.
  template <class Same>
  static std::size_t slot_of(const Slots& slots, std::uint64_t hash, Same same);
  void grow_if_full();
  // Sets key to the title and singer without case or spaces at the ends;
  // false when both are empty.
  static bool name_key(std::string_view title, std::string_view singer, std::string& key);
  std::uint32_t service_number(std::string_view service);
  const SongKeyTexts& texts_of(std::uint32_t song);
  // The slot of this address, found or empty.
  std::size_t address_slot(std::string_view url, std::uint64_t hash);
  // The slot of this title and singer, found or empty.
  std::size_t name_slot(std::uint64_t hash, std::string_view title, std::string_view singer);
  void keep_address(std::size_t slot, std::uint64_t hash, std::uint32_t song);
  void add_service(std::size_t slot, std::uint64_t hash, std::uint32_t song, std::uint32_t service);

  ReadBack read_back_;
  std::vector<Address> addresses_;
  std::vector<Name> names_;
  Slots address_slots_, name_slots_;
  std::vector<std::string> services_;
  std::unordered_map<std::string, std::uint32_t> service_numbers_;
  std::string name_key_, other_key_;
  SongKeyTexts read_;
};

}  // namespace lirova
