// Choosing the name under which a downloaded song is saved. Pure functions
// over UTF-8 strings, no file system access: the caller says which names are
// taken.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace lirova {

// A saved name is kept short enough that "<name>.part", the name the file
// has while it is written, still fits the usual 255-byte limit.
inline constexpr std::size_t kMaxSavedNameBytes = 255 - 5;

// The extension, dot included, for a response: from its Content-Type when
// that names a known audio type, else from the last segment of the address's
// path when that ends in a known audio extension, else ".mp3".
std::string download_extension(std::string_view content_type, std::string_view url);

// text with every code point unfit says is unfit, and every byte of invalid
// UTF-8, made '_'.
std::string replace_unfit(std::string_view text, bool (*unfit)(char32_t));

// stem + extension as a name that stands in a directory as one plain,
// visible file: '/', NUL, control characters and invalid UTF-8 become '_',
// leading dots become '_', surrounding blanks are dropped, an empty stem
// becomes "download", and the stem is shortened (whole characters only) so
// the name fits kMaxSavedNameBytes with the extension kept.
std::string safe_file_name(std::string_view stem, std::string_view extension);

// file_name itself when taken() says it is free, else the first free of
// "stem (2).ext", "stem (3).ext", ... (shortened again to fit). Empty when
// no free name is found.
std::string unique_file_name(std::string_view file_name, const std::function<bool(const std::string&)>& taken);

// The .lrc path that goes with a song: its name with the extension replaced.
std::string lyrics_path_for(const std::string& song_path);

}  // namespace lirova
