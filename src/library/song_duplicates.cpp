/*
 * Tells whether a list already holds a song, using two hash tables: one keyed by address, the
 * other by title and singer folded into one key. A filled slot leads to an entry in addresses_ or
 * names_, whose song number lets read_back_ fetch the texts that confirm a match. A caller can
 * take a song's hashes early from hashes_of() and pass them to seen_else_keep() later, while
 * keep() records songs without a verdict. These entry points grow the tables before probing,
 * because slot_of() needs an empty slot to stop at.
 */
#include "library/song_duplicates.h"

#include <algorithm>
#include <utility>

namespace lirova {
namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::uint64_t hash_of(std::string_view s) { return std::hash<std::string_view>{}(s); }

std::size_t round_up_to_power_of_two(std::size_t n) {
  std::size_t size = 16;
  while (size < n) size *= 2;
  return size;
}

constexpr std::uint64_t kUpperHalf = 0xFFFFFFFF00000000u;

}  // namespace

// Both tables get the same size, at least twice the entries expected, and never shrink. For an
// empty finder, 100 songs ask for 200 slots and get 256.
void DuplicateFinder::reserve(std::size_t songs) {
  addresses_.reserve(addresses_.size() + songs);
  names_.reserve(names_.size() + songs);
  const std::size_t wanted = round_up_to_power_of_two((std::max(addresses_.size(), names_.size()) + songs) * 2);
  if (wanted <= address_slots_.size()) return;
  // Rebuilt at the new size from the old slots, which hold the upper halves.
  const auto rebuild = [wanted](Slots& slots, auto low_hash_of) {
    Slots old = std::exchange(slots, Slots(wanted, 0));
    for (const std::uint64_t entry : old) {
      if (entry == 0) continue;
      // A key's place depends on the low bits of its hash, which the slot lacks, so they come from
      // the entry's low_hash. The kept keys already differ from each other, so the probe compares
      // nothing and takes the first empty slot.
      const std::uint64_t hash = full_hash(entry, low_hash_of(index_of(entry)));
      slots[slot_of(slots, hash, [](std::size_t) { return false; })] = entry;
    }
  };
  rebuild(address_slots_, [this](std::size_t i) { return addresses_[i].low_hash; });
  rebuild(name_slots_, [this](std::size_t i) { return names_[i].low_hash; });
}

template <class Same>
std::size_t DuplicateFinder::slot_of(const Slots& slots, std::uint64_t hash, Same same) {
  // The mask stands in for a remainder only because the size is a power of two: with 16 slots it
  // is 15, and a probe past slot 15 goes on at slot 0.
  const std::size_t mask = slots.size() - 1;
  const std::uint64_t tag = hash & kUpperHalf;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const std::uint64_t entry = slots[slot];
    if (entry == 0) return slot;
    if ((entry & kUpperHalf) == tag && same(index_of(entry))) return slot;
  }
}

void DuplicateFinder::grow_if_full() {
  // At most half full, so that probes stay short.
  if ((addresses_.size() + 1) * 2 > address_slots_.size() || (names_.size() + 1) * 2 > name_slots_.size()) {
    // Asking for as many songs again doubles the tables: with 8 entries in 16 slots, a ninth would
    // need 18, so room is made for 16 songs in 32 slots.
    reserve(std::max<std::size_t>(std::max(addresses_.size(), names_.size()), 8));
  }
}

// Folds ASCII letters only, leaving other UTF-8 bytes as they are: " Ab" and "CD " give "ab", a
// zero byte and "cd". The zero byte keeps "ab" with "c" apart from "a" with "bc". Neither view may
// point into key, which is overwritten.
bool DuplicateFinder::name_key(std::string_view title, std::string_view singer, std::string& key) {
  title = trimmed(title);
  singer = trimmed(singer);
  key.resize(title.size() + 1 + singer.size());
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  char* out = std::transform(title.begin(), title.end(), key.data(), lower);
  *out++ = '\0';  // no title or singer holds it
  std::transform(singer.begin(), singer.end(), out, lower);
  return key.size() > 1;  // no title, no singer: only the address tells
}

std::uint32_t DuplicateFinder::service_number(std::string_view service) {
  // A list's songs come from a handful of services, mostly in runs.
  if (!services_.empty() && services_.back() == service) return static_cast<std::uint32_t>(services_.size() - 1);
  const auto [found, added] =
      service_numbers_.try_emplace(std::string(service), static_cast<std::uint32_t>(services_.size()));
  if (added) services_.emplace_back(service);
  return found->second;
}

// The reference is to read_, which the next call overwrites, so use it before asking for another
// song.
const SongKeyTexts& DuplicateFinder::texts_of(std::uint32_t song) {
  read_back_(song, read_);
  return read_;
}

std::size_t DuplicateFinder::address_slot(std::string_view url, std::uint64_t hash) {
  return slot_of(address_slots_, hash, [&](std::size_t i) { return texts_of(addresses_[i].song).url == url; });
}

std::size_t DuplicateFinder::name_slot(std::uint64_t hash, std::string_view title, std::string_view singer) {
  return slot_of(name_slots_, hash, [&](std::size_t i) {
    // Built again here because name_key_ may by now hold the key of a later song whose hashes were
    // taken ahead.
    name_key(title, singer, name_key_);
    const SongKeyTexts& kept = texts_of(names_[i].song);
    name_key(kept.title, kept.singer, other_key_);
    return other_key_ == name_key_;
  });
}

DuplicateFinder::Hashes DuplicateFinder::hashes_of(std::string_view url, std::string_view title,
                                                   std::string_view singer) {
  grow_if_full();
  Hashes hashes;
  hashes.url = hash_of(url);
  __builtin_prefetch(&address_slots_[hashes.url & (address_slots_.size() - 1)]);
  hashes.named = name_key(title, singer, name_key_);
  if (hashes.named) {
    hashes.name = hash_of(name_key_);
    __builtin_prefetch(&name_slots_[hashes.name & (name_slots_.size() - 1)]);
  }
  return hashes;
}

void DuplicateFinder::keep_address(std::size_t slot, std::uint64_t hash, std::uint32_t song) {
  addresses_.push_back(Address{song, static_cast<std::uint32_t>(hash)});
  // Slots store the index plus one, so the first entry is not taken for an empty slot even if the
  // upper half of its hash is zero.
  address_slots_[slot] = slot_entry(hash, addresses_.size() - 1);
}

void DuplicateFinder::add_service(std::size_t slot, std::uint64_t hash, std::uint32_t song, std::uint32_t service) {
  if (name_slots_[slot] == 0) {
    names_.push_back(Name{song, static_cast<std::uint32_t>(hash), service, false});
    name_slots_[slot] = slot_entry(hash, names_.size() - 1);
    return;
  }
  Name& name = names_[index_of(name_slots_[slot])];
  if (name.first_service != service) name.several = true;
}

bool DuplicateFinder::seen_else_keep(std::uint32_t song, const Hashes& hashes, std::string_view service,
                                     std::string_view url, std::string_view title, std::string_view singer) {
  // Growing moves entries, so it must come before any slot is looked up. Hashes taken before a
  // growth stay good, as they are masked anew.
  grow_if_full();
  const std::size_t url_slot = address_slot(url, hashes.url);
  if (address_slots_[url_slot] != 0) return true;

  if (hashes.named) {
    const std::uint32_t number = service_number(service);
    const std::size_t slot = name_slot(hashes.name, title, singer);
    if (name_slots_[slot] != 0) {
      const Name& name = names_[index_of(name_slots_[slot])];
      // With the name kept from service 0 alone, a song from service 0 passes and one from service
      // 1 is a duplicate. Once several is set, which happens only through keep(), some kept
      // service differs from whichever one is asked about.
      if (name.several || name.first_service != number) return true;
    }
    add_service(slot, hashes.name, song, number);
  }
  keep_address(url_slot, hashes.url, song);
  return false;
}

void DuplicateFinder::keep(std::uint32_t song, std::string_view service, std::string_view url, std::string_view title,
                           std::string_view singer) {
  grow_if_full();
  const std::uint64_t url_hash = hash_of(url);
  const std::size_t url_slot = address_slot(url, url_hash);
  // A known address does not end the work as it does in seen_else_keep(): the name may still be
  // new, or come from a further service.
  if (address_slots_[url_slot] == 0) keep_address(url_slot, url_hash, song);
  if (name_key(title, singer, name_key_)) {
    const std::uint64_t hash = hash_of(name_key_);
    add_service(name_slot(hash, title, singer), hash, song, service_number(service));
  }
}

}  // namespace lirova
