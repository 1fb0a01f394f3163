// The name a downloaded song is saved under. Input: pieces cut at byte 0x01 -
// singer, title, Content-Type, final address, and a control piece whose first
// byte says how many candidate names are taken (its low four bits; 255: all). The name
// is built as the download button builds it ("singer - title"), made safe,
// given a free variant, and its lyrics file's name derived; each must stay
// one plain path component of the folder.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "download/download_name.h"
#include "download/download_name.h"
#include "fuzz_check.h"
#include "text/text.h"

namespace {

namespace fs = std::filesystem;

const fs::path kFolder = "/home/user/Music";

bool has_control_byte(std::string_view name) {
  for (const unsigned char c : name)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// One component of kFolder, at most 255 bytes with its ".part" suffix.
void check_component(const std::string& name) {
  FUZZ_CHECK(!name.empty());
  FUZZ_CHECK(name != "." && name != "..");
  FUZZ_CHECK(name.find('/') == std::string::npos);
  FUZZ_CHECK(name.find('\0') == std::string::npos);
  FUZZ_CHECK(!has_control_byte(name));
  FUZZ_CHECK(lirova::is_valid_utf8(name));  // also: never cut inside a character
  FUZZ_CHECK((name + ".part").size() <= 255);
  const fs::path path = kFolder / name;
  FUZZ_CHECK(path.parent_path() == kFolder);
  FUZZ_CHECK(path.filename().string() == name);
  FUZZ_CHECK(path.lexically_normal() == path);
}

void check_saved_name(const std::string& name, const std::string& extension) {
  check_component(name);
  FUZZ_CHECK(name.size() <= lirova::kMaxSavedNameBytes);
  FUZZ_CHECK(name.front() != '.' && name.front() != ' ');
  FUZZ_CHECK(name.size() > extension.size() && name.compare(name.size() - extension.size(), extension.size(),
                                                            extension) == 0);
  // The lyrics file beside it, and its own part file.
  const std::string lyrics = lirova::lyrics_path_for((kFolder / name).string());
  FUZZ_CHECK(fs::path(lyrics).parent_path() == kFolder);
  check_component(fs::path(lyrics).filename().string());
}

void check_extension(const std::string& extension) {
  FUZZ_CHECK(extension.size() >= 2 && extension.size() <= 6 && extension.front() == '.');
  for (const char c : extension.substr(1)) FUZZ_CHECK((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> parts = lirova::fuzz::pieces(data, size, '\x01');
  const auto part = [&](std::size_t i) { return i < parts.size() ? parts[i] : std::string(); };
  const std::string singer = part(0), title = part(1), content_type = part(2), url = part(3), control = part(4);
  // A few taken names show the numbering; all of them (255) its end.
  const int taken_count = control.empty() ? 0 : static_cast<unsigned char>(control[0]) == 255 ? 255 : control[0] & 15;

  const std::string extension = lirova::download_extension(content_type, url);
  check_extension(extension);
  for (const std::string& stem : {singer + " - " + title, title, singer}) {
    const std::string name = lirova::safe_file_name(stem, extension);
    check_saved_name(name, extension);

    int asked = 0;
    const std::string free_name = lirova::unique_file_name(name, [&](const std::string& candidate) {
      // Every candidate of the first few hundred, then a sample: all 9,999
      // each time would leave little time for anything else.
      if (asked < 300 || asked % 500 == 0) check_saved_name(candidate, extension);
      const bool taken = taken_count == 255 || asked < taken_count;
      ++asked;
      return taken;
    });
    if (taken_count == 255)
      FUZZ_CHECK(free_name.empty());
    else
      check_saved_name(free_name, extension);
  }
  return 0;
}
