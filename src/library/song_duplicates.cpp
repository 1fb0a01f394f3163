#include "library/song_duplicates.h"

namespace lirova {
namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

void append_lower(std::string& out, std::string_view s) {
  for (char c : trimmed(s)) out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
}

}  // namespace

std::string DuplicateFinder::name_key(std::string_view title, std::string_view singer) {
  std::string key;
  key.reserve(title.size() + singer.size() + 1);
  append_lower(key, title);
  key.push_back('\0');  // no title or singer holds it
  append_lower(key, singer);
  return key;
}

void DuplicateFinder::reserve(std::size_t songs) {
  urls_.reserve(urls_.size() + songs);
  services_by_name_.reserve(services_by_name_.size() + songs);
}

void DuplicateFinder::add_service(const std::string& name, std::string_view service) {
  auto [entry, added] = services_by_name_.try_emplace(name);
  if (added) {
    entry->second.first = service;
  } else if (entry->second.first != service) {
    entry->second.several = true;
  }
}

bool DuplicateFinder::seen_else_keep(std::string_view service, std::string_view url, std::string_view title,
                                     std::string_view singer) {
  const auto [kept_url, new_url] = urls_.emplace(url);
  if (!new_url) return true;
  const std::string name = name_key(title, singer);
  if (name.size() == 1) return false;  // no title, no singer: only the address tells
  if (auto found = services_by_name_.find(name); found != services_by_name_.end()) {
    if (found->second.several || found->second.first != service) {
      urls_.erase(kept_url);
      return true;
    }
  }
  add_service(name, service);
  return false;
}

void DuplicateFinder::keep(std::string_view service, std::string_view url, std::string_view title,
                           std::string_view singer) {
  urls_.emplace(url);
  add_service(name_key(title, singer), service);
}

}  // namespace lirova
