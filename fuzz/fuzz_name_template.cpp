// Where a song is saved from a naming template. Input: pieces cut at byte
// 0x01 - template, singer, title, service, extension piece (its first byte
// picks one of the extensions a download can have). Every result must be a
// relative path of plain components inside the chosen folder that Linux and
// FAT/exFAT/NTFS accept, each within 255 bytes.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "download/download_name.h"
#include "download/name_template.h"
#include "fuzz_check.h"
#include "text/text.h"

namespace {

namespace fs = std::filesystem;

const fs::path kFolder = "/home/user/Music";

void check_component(const std::string& name) {
  FUZZ_CHECK(!name.empty() && name != "." && name != "..");
  FUZZ_CHECK(name.size() <= 255);
  FUZZ_CHECK(name.front() != ' ' && name.front() != '.');
  for (const unsigned char c : name) {
    FUZZ_CHECK(c >= 0x20 && c != 0x7F);
    FUZZ_CHECK(std::string_view("/\\:*?\"<>|").find(static_cast<char>(c)) == std::string_view::npos);
  }
  FUZZ_CHECK(!lirova::is_reserved_device_name(name));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> parts = lirova::fuzz::pieces(data, size, '\x01');
  const auto part = [&](std::size_t i) { return i < parts.size() ? parts[i] : std::string(); };
  static constexpr std::array<std::string_view, 4> kExtensions{".mp3", ".flac", ".m4a", ".opus"};
  const std::string control = part(4);
  const std::string extension(kExtensions[control.empty() ? 0 : static_cast<unsigned char>(control[0]) % 4]);

  const std::string path = lirova::templated_song_path(part(0), {part(1), part(2), part(3)}, extension);
  FUZZ_CHECK(lirova::is_valid_utf8(path));  // also: never cut inside a character
  FUZZ_CHECK(!path.empty() && path.front() != '/');
  const fs::path whole = kFolder / path;
  FUZZ_CHECK(whole.lexically_normal() == whole);
  std::string last;
  for (const fs::path& component : fs::path(path)) {
    last = component.string();
    check_component(last);
  }
  FUZZ_CHECK(last.size() <= lirova::kMaxSavedNameBytes);
  FUZZ_CHECK(last.size() > extension.size() && last.ends_with(extension));
  const char end = last[last.size() - extension.size() - 1];
  FUZZ_CHECK(end != ' ' && end != '.');
  // The lyrics file beside it stays in the same folder.
  const fs::path lyrics = lirova::lyrics_path_for(whole.string());
  FUZZ_CHECK(lyrics.parent_path() == whole.parent_path());
  check_component(lyrics.filename().string());
  return 0;
}
