// When two songs in one list are the same song: the same address, or the
// same title and singer from another service (the same title and singer on
// one service may well be two recordings, and both are kept).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace lirova {

// The songs of a list kept so far, in the form they are stored (UTF-8).
class DuplicateFinder {
 public:
  // Room for this many songs, so that a long import does not rehash.
  void reserve(std::size_t songs);
  // True when the song is a duplicate of one kept; otherwise it is kept.
  bool seen_else_keep(std::string_view service, std::string_view url, std::string_view title, std::string_view singer);
  // Keeps a song without asking (one already in the list).
  void keep(std::string_view service, std::string_view url, std::string_view title, std::string_view singer);

 private:
  // Title and singer compared without case and spaces at the ends.
  static std::string name_key(std::string_view title, std::string_view singer);
  // The services a title and singer was kept from: all that matters is
  // whether there is one other than a given one.
  struct Services {
    std::string first;
    bool several = false;
  };
  std::unordered_set<std::string> urls_;
  std::unordered_map<std::string, Services> services_by_name_;
  void add_service(const std::string& name, std::string_view service);
};

}  // namespace lirova
