// Where in the chosen folder a song is saved, from a template the user sets
// ("{singer} - {title}", "{singer}/{title}", ...). Pure functions over UTF-8,
// no file system access. The result is a relative path of plain components
// that any Linux or FAT/exFAT/NTFS file system takes, so a song from a hostile
// answer can neither leave the folder nor fail to be written on a USB stick.
#pragma once

#include <string>
#include <string_view>

namespace lirova {

inline constexpr std::string_view kDefaultNameTemplate = "{singer} - {title}";

// The values a template may name, UTF-8.
struct NameFields {
  std::string singer;   // {singer}
  std::string title;    // {title}
  std::string service;  // {service}: the service's key ("netease", ...)
};

// The template with its fields filled in, as a relative path ending in
// extension (".mp3", as download_extension gives it). A '/' in the template
// starts a sub-folder; one inside a field's value does not. Each component:
// characters those file systems refuse (/ \ : * ? " < > |, NUL, control
// characters, broken UTF-8) become '_'; leading and trailing spaces and dots
// go; names Windows reserves (CON, NUL, COM1, ...) get a '_'; at most 255
// bytes, the file's own name leaving room for ".part" (kMaxSavedNameBytes),
// cut at a character boundary. A folder component left empty is dropped; an
// empty file name becomes "download". An unknown {field} stays as written.
std::string templated_song_path(std::string_view name_template, const NameFields& fields, std::string_view extension);

// One component made safe as above, within max_bytes (at least 8).
std::string safe_path_component(std::string_view text, std::size_t max_bytes);

// Whether the name (extension ignored) is one Windows reserves for a device.
bool is_reserved_device_name(std::string_view name);

}  // namespace lirova
