#include "library/song_duplicates.h"

#include <algorithm>
#include <functional>
#include <type_traits>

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

}  // namespace

void DuplicateFinder::reserve(std::size_t songs) {
  urls_.reserve(urls_.size() + songs);
  names_.reserve(names_.size() + songs);
  texts_.reserve(texts_.size() + songs * 128);
  const std::size_t wanted = round_up_to_power_of_two((urls_.size() + songs) * 2);
  if (wanted > url_slots_.size()) {
    // Rebuilt at the new size through grow_if_full's path.
    Slots old_urls = std::move(url_slots_), old_names = std::move(name_slots_);
    url_slots_.assign(wanted, 0);
    name_slots_.assign(wanted, 0);
    for (const std::uint64_t entry : old_urls) {
      if (entry != 0) url_slots_[slot_of(url_slots_, {}, hash_of(text(urls_[index_of(entry)])), nullptr)] = entry;
    }
    for (const std::uint64_t entry : old_names) {
      if (entry != 0)
        name_slots_[slot_of(name_slots_, {}, hash_of(text(names_[index_of(entry)].key)), nullptr)] = entry;
    }
  }
}

DuplicateFinder::Span DuplicateFinder::add_text(std::string_view s) {
  const Span span{static_cast<std::uint32_t>(texts_.size()), static_cast<std::uint32_t>(s.size())};
  texts_.append(s);
  return span;
}

DuplicateFinder::Span DuplicateFinder::add_name_key(std::string_view title, std::string_view singer) {
  const auto offset = static_cast<std::uint32_t>(texts_.size());
  const auto append_lower = [this](std::string_view s) {
    for (char c : trimmed(s)) texts_.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  };
  append_lower(title);
  texts_.push_back('\0');  // no title or singer holds it
  append_lower(singer);
  return Span{offset, static_cast<std::uint32_t>(texts_.size() - offset)};
}

// key_of == nullptr: only an empty slot is wanted (rebuilding).
template <class KeyOf>
std::size_t DuplicateFinder::slot_of(const Slots& slots, std::string_view key, std::uint64_t hash, KeyOf key_of) const {
  const std::size_t mask = slots.size() - 1;
  const std::uint64_t tag = hash & 0xFFFFFFFF00000000u;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const std::uint64_t entry = slots[slot];
    if (entry == 0) return slot;
    if constexpr (!std::is_same_v<KeyOf, std::nullptr_t>) {
      if ((entry & 0xFFFFFFFF00000000u) == tag && key_of(index_of(entry)) == key) return slot;
    }
  }
}

void DuplicateFinder::grow_if_full() {
  // At most half full, so that probes stay short.
  if ((urls_.size() + 1) * 2 > url_slots_.size() || (names_.size() + 1) * 2 > name_slots_.size()) {
    reserve(std::max<std::size_t>(urls_.size(), 8));
  }
}

void DuplicateFinder::add_service(std::size_t slot, std::uint64_t hash, Span key, std::string_view service) {
  if (name_slots_[slot] == 0) {
    names_.push_back(Name{key, add_text(service), false});
    name_slots_[slot] = slot_entry(hash, names_.size() - 1);
    return;
  }
  Name& name = names_[index_of(name_slots_[slot])];
  if (!name.several && text(name.first_service) != service) name.several = true;
  texts_.resize(key.offset);  // the key was there already
}

bool DuplicateFinder::seen_else_keep(std::string_view service, std::string_view url, std::string_view title,
                                     std::string_view singer) {
  grow_if_full();
  const auto url_key = [this](std::size_t i) { return text(urls_[i]); };
  const std::uint64_t url_hash = hash_of(url);
  const std::size_t url_slot = slot_of(url_slots_, url, url_hash, url_key);
  if (url_slots_[url_slot] != 0) return true;

  const Span key = add_name_key(title, singer);
  if (key.size > 1) {  // no title, no singer: only the address tells
    const auto name_key = [this](std::size_t i) { return text(names_[i].key); };
    const std::uint64_t name_hash = hash_of(text(key));
    const std::size_t name_slot = slot_of(name_slots_, text(key), name_hash, name_key);
    if (name_slots_[name_slot] != 0) {
      const Name& name = names_[index_of(name_slots_[name_slot])];
      if (name.several || text(name.first_service) != service) {
        texts_.resize(key.offset);
        return true;
      }
    }
    add_service(name_slot, name_hash, key, service);
  } else {
    texts_.resize(key.offset);
  }
  urls_.push_back(add_text(url));
  url_slots_[url_slot] = slot_entry(url_hash, urls_.size() - 1);
  return false;
}

void DuplicateFinder::keep(std::string_view service, std::string_view url, std::string_view title,
                           std::string_view singer) {
  grow_if_full();
  const auto url_key = [this](std::size_t i) { return text(urls_[i]); };
  const std::uint64_t url_hash = hash_of(url);
  const std::size_t url_slot = slot_of(url_slots_, url, url_hash, url_key);
  if (url_slots_[url_slot] == 0) {
    urls_.push_back(add_text(url));
    url_slots_[url_slot] = slot_entry(url_hash, urls_.size() - 1);
  }
  const Span key = add_name_key(title, singer);
  const auto name_key = [this](std::size_t i) { return text(names_[i].key); };
  const std::uint64_t name_hash = hash_of(text(key));
  add_service(slot_of(name_slots_, text(key), name_hash, name_key), name_hash, key, service);
}

}  // namespace lirova
