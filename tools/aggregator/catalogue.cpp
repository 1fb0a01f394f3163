#include "aggregator/catalogue.h"

#include <array>
#include <cstddef>

namespace lirova::sample {
namespace {

constexpr std::size_t kSongsPerService = 48;

// Titles are a first word and an ending; each service walks the combinations
// with its own start, so services share some titles as real ones do.
constexpr std::array<std::string_view, 16> kTitleStarts = {"晚风", "星河", "海边", "旧城", "夏夜", "雨季",
                                                           "月光", "青春", "远方", "花火", "灯塔", "初雪",
                                                           "南山", "归途", "梦里", "春日"};
constexpr std::array<std::string_view, 12> kTitleEnds = {"的约定", "之歌",   "的你", "未眠", "来信",   "序曲",
                                                         "的爱人", "不说爱", "独白", "晴天", "的回忆", "漫游"};
constexpr std::array<std::string_view, 24> kSingers = {"林夏",   "陈一舟", "苏晚晴", "周北辰", "许知意", "沈星野",
                                                       "顾南风", "江小渔", "白若溪", "叶听雨", "唐予安", "宋清歌",
                                                       "何念初", "秦朗月", "孟小满", "陆远川", "韩冬青", "夏梓涵",
                                                       "程未央", "方知秋", "乔木森", "温如言", "楚天阔", "言午"};

// Songs in other scripts, so that Korean, Japanese, European and Thai
// titles, emoji and flags can be seen in the list.
struct WorldSong {
  std::string_view title;
  std::string_view singer;
};
constexpr std::array<WorldSong, 6> kWorldSongs = {{
    {"여름밤의 꿈 🌙", "한별"},
    {"さよならの花火", "月野ひかり"},
    {"Café de la Plaça — ñandú", "Núria Solé"},
    {"Ночной город", "Алёна Вересова"},
    {"ดวงดาวกลางใจ", "ฟ้าใส"},
    {"Sommer på Ærø 👩‍🎤🇩🇰", "Søren Ødegård"},
}};

std::vector<Song> make_catalogue(std::size_t service_index) {
  constexpr std::size_t combinations = kTitleStarts.size() * kTitleEnds.size();  // 192
  std::vector<Song> songs;
  songs.reserve(kSongsPerService);
  for (std::size_t i = 0; i < kSongsPerService; ++i) {
    // 5 is coprime with 192, so the titles of one service never repeat.
    const std::size_t combination = (i * 5 + service_index * 37) % combinations;
    Song song;
    song.title = std::string(kTitleStarts[combination / kTitleEnds.size()]) +
                 std::string(kTitleEnds[combination % kTitleEnds.size()]);
    if (i % 8 == 7) song.title += " (Live)";
    song.singer = std::string(kSingers[(i * 7 + service_index * 5) % kSingers.size()]);
    if (i % 8 == 3) {
      const WorldSong& world = kWorldSongs[(i / 8 + service_index) % kWorldSongs.size()];
      song.title = std::string(world.title);
      song.singer = std::string(world.singer);
    }
    song.tone_hz = 200.0 + 5.0 * static_cast<double>(service_index * kSongsPerService + i);
    songs.push_back(std::move(song));
  }
  return songs;
}

}  // namespace

const std::vector<std::string_view>& service_names() {
  static const std::vector<std::string_view> names = {"netease", "qq", "kugou", "kuwo", "xiami", "baidu"};
  return names;
}

const std::vector<Song>* catalogue(std::string_view service) {
  static const std::vector<std::vector<Song>> all = [] {
    std::vector<std::vector<Song>> lists;
    for (std::size_t s = 0; s < service_names().size(); ++s) lists.push_back(make_catalogue(s));
    return lists;
  }();
  const auto& names = service_names();
  for (std::size_t s = 0; s < names.size(); ++s) {
    if (names[s] == service) return &all[s];
  }
  return nullptr;
}

}  // namespace lirova::sample
