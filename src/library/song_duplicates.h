// When two songs in one list are the same song: the same address, or the
// same title and singer from another service (the same title and singer on
// one service may well be two recordings, and both are kept).
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace lirova {

// The songs of a list kept so far, in the form they are stored (UTF-8).
class DuplicateFinder {
 public:
  // True when the song is a duplicate of one kept; otherwise it is kept.
  bool seen_else_keep(std::string_view service, std::string_view url, std::string_view title, std::string_view singer);
  // Keeps a song without asking (one already in the list).
  void keep(std::string_view service, std::string_view url, std::string_view title, std::string_view singer);

 private:
  // Title and singer compared without case and spaces at the ends.
  static std::string name_key(std::string_view title, std::string_view singer);
  std::unordered_set<std::string> urls_;
  // The services each title and singer was kept from.
  std::unordered_map<std::string, std::unordered_set<std::string>> services_by_name_;
};

}  // namespace lirova
