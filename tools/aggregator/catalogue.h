// The built-in song catalogue of the sample aggregator: invented titles and
// singers, the same list on every run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lirova::sample {

struct Song {
  std::string title;   // UTF-8
  std::string singer;  // UTF-8
  double tone_hz = 0;  // pitch of the generated WAV, different for every song
};

// netease, qq, kugou, kuwo, xiami, baidu
const std::vector<std::string_view>& service_names();

// The songs of one service, in catalogue order (song number n is element n-1);
// nullptr for an unknown service.
const std::vector<Song>* catalogue(std::string_view service);

}  // namespace lirova::sample
