/*
 * Builds one ranked list out of the pages of several services. add_page makes a key from each
 * row's title and singer, folds the row into a listed one with the same key from another service,
 * or else ranks it and inserts it among the listed rows. ranks_ runs parallel to the list, so a
 * binary search turns a rank into a row number. ranks_by_key_ keeps ranks and not row numbers,
 * because an insertion shifts rows but leaves their ranks alone.
 */
#include "music/song_merge.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <utility>

namespace lirova {
namespace {

std::u16string utf16_of(std::string_view gb18030_text) {
  const Bytes wide = multibyte_to_utf16(gb18030_text, kCodePageGb18030);
  std::u16string units;
  units.reserve(wide.size() / 2);
  // Units are read low byte first: 2D 4E gives U+4E2D. An odd last byte is left out.
  for (std::size_t i = 0; i + 1 < wide.size(); i += 2) {
    const auto unit =
        static_cast<char16_t>(static_cast<unsigned char>(wide[i]) | (static_cast<unsigned char>(wide[i + 1]) << 8));
    if (unit == 0) break;
    units.push_back(unit);
  }
  return units;
}

// Width and case in one step: full-width letters, digits and brackets become
// their plain forms, capitals small.
std::u16string folded(const std::u16string& units) {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* fold = unorm2_getNFKCCasefoldInstance(&status);
  // When folding fails the text is compared as it came.
  if (U_FAILURE(status) || units.empty()) return units;
  const auto length = static_cast<int32_t>(units.size());
  std::u16string out(units.size() * 2 + 8, u'\0');
  int32_t written = unorm2_normalize(fold, units.data(), length, out.data(), static_cast<int32_t>(out.size()), &status);
  // Folding can lengthen a text beyond the first guess; ICU then returns the length needed, and
  // the second call fits exactly.
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    status = U_ZERO_ERROR;
    out.assign(static_cast<std::size_t>(written), u'\0');
    written = unorm2_normalize(fold, units.data(), length, out.data(), written, &status);
  }
  if (U_FAILURE(status)) return units;
  out.resize(static_cast<std::size_t>(written));
  return out;
}

// Returns 0 for anything but a closing bracket. It sees folded text, where full-width parentheses
// are already plain; the three CJK pairs have no plain form and so are listed themselves.
char16_t opening_of(char16_t closing) {
  switch (closing) {
    case u')': return u'(';
    case u']': return u'[';
    case u'\u3011': return u'\u3010';  // 【】
    case u'\u3015': return u'\u3014';  // 〔〕
    case u'\u3017': return u'\u3016';  // 〖〗
    default: return 0;
  }
}

bool is_space(char16_t unit) { return u_isUWhiteSpace(unit) != 0; }

void drop_trailing_space(std::u16string& text) {
  while (!text.empty() && is_space(text.back())) text.pop_back();
}

// "Song (Live) [伴奏]" -> "Song"; a bracket that opens the text stays, so that
// a title which is all brackets keeps its words.
void drop_bracketed_suffixes(std::u16string& text) {
  for (drop_trailing_space(text); !text.empty(); drop_trailing_space(text)) {
    const char16_t opening = opening_of(text.back());
    if (opening == 0) return;
    const std::size_t at = text.find_last_of(opening, text.size() - 1);
    if (at == std::u16string::npos || at == 0) return;
    text.resize(at);
  }
}

Text utf8_of(const std::u16string& units) {
  std::string out;
  out.reserve(units.size() * 3);
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strToUTF8(nullptr, 0, &length, units.data(), static_cast<int32_t>(units.size()), &status);
  // The measuring call has no buffer, so overflow is its normal outcome. Other failures, such as
  // an unpaired surrogate, give an empty text.
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return {};
  status = U_ZERO_ERROR;
  out.assign(static_cast<std::size_t>(length), '\0');
  u_strToUTF8(out.data(), length, nullptr, units.data(), static_cast<int32_t>(units.size()), &status);
  return U_FAILURE(status) ? Text() : out;
}

bool lists_service(const Song& song, const Text& service) {
  if (song.service == service) return true;
  return std::any_of(song.alternatives.begin(), song.alternatives.end(),
                     [&](const SongSource& source) { return source.service == service; });
}

}  // namespace

// Folding comes first, as the bracket step knows only the plain parentheses: "Ｓｏｎｇ Ａ（Live）"
// becomes "song a(live)", then "song a", then "songa".
Text comparison_form(std::string_view gb18030_text) {
  std::u16string text = folded(utf16_of(gb18030_text));
  drop_bracketed_suffixes(text);
  std::erase_if(text, is_space);
  return utf8_of(text);
}

Text comparison_key(const Song& song) {
  Text title = comparison_form(song.title);
  if (title.empty()) return {};
  // The separator keeps title "ab" with singer "c" apart from title "a" with singer "bc".
  title.push_back('\x1f');
  title += comparison_form(song.singer);
  return title;
}

// Leaves the list alone: if it still holds rows, the next add_page finds the sizes unequal and
// treats them as not its own.
void SongMerge::reset(std::vector<Text> services) {
  services_ = std::move(services);
  ranks_.clear();
  ranks_by_key_.clear();
}

std::uint32_t SongMerge::service_rank(const Text& service) const {
  const auto it = std::find(services_.begin(), services_.end(), service);
  return static_cast<std::uint32_t>(it - services_.begin());  // an unknown one ranks last
}

// Gives -1 for a rank that is not listed, which SongList::at answers with null.
std::ptrdiff_t SongMerge::row_of(const Rank& rank) const {
  const auto it = std::lower_bound(ranks_.begin(), ranks_.end(), rank);
  return it != ranks_.end() && *it == rank ? it - ranks_.begin() : -1;
}

SongMerge::Added SongMerge::add_page(SongList& list, const Text& service, std::int32_t page, std::vector<Song> rows,
                                     std::size_t max_rows) {
  if (ranks_.size() != list.size()) {
    // Rows this merge did not put there: they stay first, and nothing folds into them.
    ranks_.assign(list.size(), Rank{});
    ranks_by_key_.clear();
  }
  Added added;
  list.set_mixes_services();
  const std::uint32_t service_at = service_rank(service);
  std::vector<Song> fresh;
  std::vector<Rank> fresh_ranks;
  std::vector<Text> fresh_keys;
  const std::size_t room = max_rows > list.size() ? max_rows - list.size() : 0;
  for (std::size_t place = 0; place < rows.size(); ++place) {
    Song& song = rows[place];
    song.service = service;
    song.alternatives.clear();
    Text key = comparison_key(song);
    if (!key.empty()) {
      if (const auto same = ranks_by_key_.find(key); same != ranks_by_key_.end()) {
        bool folded = false;
        // A service may list one song twice, so a key can have several rows. The first that lacks
        // this service takes the new one: with two rows from A, two equal rows from B fold one
        // into each.
        for (const Rank& rank : same->second) {
          const std::ptrdiff_t row = row_of(rank);
          const Song* listed = list.at(row);
          if (listed == nullptr || lists_service(*listed, service)) continue;
          list.add_alternative(static_cast<std::size_t>(row),
                               SongSource{service, std::move(song.url), std::move(song.lyrics)});
          folded = true;
          break;
        }
        if (folded) {
          ++added.folded;
          continue;
        }
      }
    }
    // Goes on instead of stopping, since later rows can still fold into listed ones when the list
    // is full.
    if (fresh.size() >= room) continue;
    // The place is counted in the service's own page, so rows that folded leave gaps and the ranks
    // still ascend.
    fresh_ranks.push_back(Rank{page, static_cast<std::uint32_t>(place), service_at});
    fresh_keys.push_back(std::move(key));
    fresh.push_back(std::move(song));
  }
  if (fresh.empty()) return added;

  // Both rank lists ascend: one pass gives every new row its place.
  std::vector<Rank> merged;
  merged.reserve(ranks_.size() + fresh_ranks.size());
  added.rows.reserve(fresh.size());
  std::size_t old_at = 0;
  for (const Rank& rank : fresh_ranks) {
    while (old_at < ranks_.size() && ranks_[old_at] < rank) merged.push_back(ranks_[old_at++]);
    // The row number in the finished list, as SongList::insert expects. With (page, place,
    // service) ranks (1,0,0) and (1,1,0) listed, new ranks (1,0,1) and (1,1,1) get rows 1 and 3.
    added.rows.push_back(merged.size());
    merged.push_back(rank);
  }
  merged.insert(merged.end(), ranks_.begin() + static_cast<std::ptrdiff_t>(old_at), ranks_.end());
  ranks_ = std::move(merged);
  for (std::size_t k = 0; k < fresh.size(); ++k) {
    // Entered only now, so the rows of this page were compared with earlier pages alone.
    if (!fresh_keys[k].empty()) ranks_by_key_[std::move(fresh_keys[k])].push_back(fresh_ranks[k]);
  }
  // Has to match the change to ranks_ above, or row_of would point at other songs from here on.
  list.insert(added.rows, std::move(fresh));
  return added;
}

}  // namespace lirova
