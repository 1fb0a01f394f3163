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

bool DuplicateFinder::seen_else_keep(std::string_view service, std::string_view url, std::string_view title,
                                     std::string_view singer) {
  if (urls_.count(std::string(url)) != 0) return true;
  urls_.emplace(url);
  const std::string name = name_key(title, singer);
  if (name.size() == 1) return false;  // no title, no singer: only the address tells
  if (auto found = services_by_name_.find(name); found != services_by_name_.end()) {
    const auto& services = found->second;
    if (services.size() > 1 || services.count(std::string(service)) == 0) {
      urls_.erase(std::string(url));
      return true;
    }
  }
  services_by_name_[name].emplace(service);
  return false;
}

void DuplicateFinder::keep(std::string_view service, std::string_view url, std::string_view title,
                           std::string_view singer) {
  urls_.emplace(url);
  services_by_name_[name_key(title, singer)].emplace(service);
}

}  // namespace lirova
