#include "music/song_merge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lirova {
namespace {

Song row(const std::string& title_utf8, const std::string& singer_utf8, const std::string& url = {}) {
  return Song{utf8_to_gbk(title_utf8), utf8_to_gbk(singer_utf8), url.empty() ? "http://m.example/" + title_utf8 : url,
              "", ""};
}

// Each row as "service:title".
std::vector<std::string> listed(const SongList& list) {
  std::vector<std::string> out;
  for (const Song& song : list.songs()) out.push_back(song.service + ":" + gbk_to_utf8(song.title));
  return out;
}

TEST(ComparisonForm, FoldsWidthCaseSpacesAndBracketedSuffixes) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"ＡＢＣ１２３", "abc123", true},            // full-width letters and digits
      {"Hello World", "hello world", true},        // case
      {"Hello World", "HelloWorld", true},         // spaces
      {"晴天　", " 晴天", true},                   // ideographic and plain spaces at the ends
      {"晴天 (Live)", "晴天", true},               // a bracketed suffix
      {"晴天（伴奏）", "晴天", true},              // full-width brackets
      {"晴天【Live版】 (Remix)", "晴天", true},    // several suffixes
      {"晴天 [ＬＩＶＥ]", "晴天(live)", true},     // width inside the brackets too
      {"(Intro)", "Intro", false},                 // a title that is all brackets keeps them
      {"Love (Part 1) Song", "Love Song", false},  // only suffixes go
      {"晴天", "雨天", false},
      {"Ⅳ", "iv", true},  // compatibility forms
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " | " + c.b);
    EXPECT_EQ(comparison_form(utf8_to_gbk(c.a)) == comparison_form(utf8_to_gbk(c.b)), c.same);
  }
  EXPECT_EQ(comparison_form(utf8_to_gbk("ＡＢＣ (Live)")), "abc");
  EXPECT_EQ(comparison_form(""), "");
}

TEST(ComparisonForm, KeyNeedsATitleAndTellsSingersApart) {
  EXPECT_EQ(comparison_key(row("", "周杰伦")), "");
  EXPECT_NE(comparison_key(row("晴天", "周杰伦")), comparison_key(row("晴天", "别人")));
  // The title's end never runs into the singer.
  EXPECT_NE(comparison_key(row("ab", "c")), comparison_key(row("a", "bc")));
}

const std::vector<Text> kServices = {"netease", "qq", "kugou"};

TEST(SongMerge, FirstRowsOfEveryServiceComeBeforeSecondRowsOfAnyWhateverOrderTheyArrive) {
  SongList list;
  SongMerge merge(kServices);
  // The slowest-ranked service answers first.
  merge.add_page(list, "kugou", 1, {row("k1", "x"), row("k2", "x"), row("k3", "x")}, 100);
  const auto added = merge.add_page(list, "netease", 1, {row("n1", "y"), row("n2", "y")}, 100);
  EXPECT_EQ(added.rows, (std::vector<std::size_t>{0, 2}));
  merge.add_page(list, "qq", 1, {row("q1", "z")}, 100);
  EXPECT_EQ(listed(list),
            (std::vector<std::string>{"netease:n1", "qq:q1", "kugou:k1", "netease:n2", "kugou:k2", "kugou:k3"}));
  // A second page ranks after every first page.
  merge.add_page(list, "qq", 2, {row("q2", "z")}, 100);
  merge.add_page(list, "netease", 2, {row("n3", "y")}, 100);
  EXPECT_EQ(listed(list), (std::vector<std::string>{"netease:n1", "qq:q1", "kugou:k1", "netease:n2", "kugou:k2",
                                                    "kugou:k3", "netease:n3", "qq:q2"}));
}

TEST(SongMerge, RowsAlreadyListedKeepTheirOrderAndTheListSaysRowsMoved) {
  SongList list;
  SongMerge merge(kServices);
  merge.add_page(list, "qq", 1, {row("q1", "z"), row("q2", "z")}, 100);
  const std::vector<Song> before = list.songs();
  const auto generation = list.generation();
  merge.add_page(list, "netease", 1, {row("n1", "y"), row("n2", "y"), row("n3", "y")}, 100);
  EXPECT_NE(list.generation(), generation);
  std::vector<Song> kept;
  for (const Song& song : list.songs())
    if (song.service == "qq") kept.push_back(song);
  EXPECT_EQ(kept, before);
}

TEST(SongMerge, DuplicatesFoldIntoTheListedRowWithTheirAddressesAsAlternatives) {
  SongList list;
  SongMerge merge(kServices);
  merge.add_page(list, "qq", 1, {row("晴天", "周杰伦", "http://qq/1"), row("七里香", "周杰伦", "http://qq/2")}, 100);
  Song live = row("晴天 (Live)", "周杰伦", "http://ne/1");
  live.lyrics = "[00:01.00]x";
  const auto added = merge.add_page(list, "netease", 1, {live, row("稻香", "周杰伦", "http://ne/2")}, 100);
  EXPECT_EQ(added.folded, 1u);
  EXPECT_EQ(added.rows, (std::vector<std::size_t>{1}));  // 稻香 at its rank; 晴天 stays where it was
  ASSERT_EQ(list.size(), 3u);
  const Song& sunny = *list.at(0);
  EXPECT_EQ(sunny.url, "http://qq/1");  // the row shows and copies its own address still
  EXPECT_EQ(sunny.alternatives, (std::vector<SongSource>{{"netease", "http://ne/1", "[00:01.00]x"}}));
  // A third service folds in too; a service never folds twice into one row.
  merge.add_page(list, "kugou", 1, {row("ＱＩＮＧ晴天", "x"), row("晴天", "周杰伦", "http://ku/1")}, 100);
  EXPECT_EQ(list.at(0)->alternatives.size(), 2u);
  merge.add_page(list, "netease", 2, {row("晴天", "周杰伦", "http://ne/3")}, 100);
  EXPECT_EQ(list.at(0)->alternatives.size(), 2u);
  EXPECT_EQ(list.songs().back().url, "http://ne/3");
  // Rows of one service are never folded together, nor rows without a title.
  SongList own;
  SongMerge single(kServices);
  single.add_page(own, "qq", 1, {row("a", "b", "http://1"), row("a", "b", "http://2"), row("", ""), row("", "")}, 100);
  EXPECT_EQ(own.size(), 4u);
  single.add_page(own, "kugou", 1, {row("", "")}, 100);
  EXPECT_EQ(own.size(), 5u);
}

TEST(SongMerge, TheListStaysWithinItsLimitAndAResetStartsOver) {
  SongList list;
  SongMerge merge(kServices);
  merge.add_page(list, "qq", 1, {row("q1", "z"), row("q2", "z")}, 3);
  const auto added = merge.add_page(list, "netease", 1, {row("n1", "y"), row("n2", "y"), row("q1", "z")}, 3);
  // Folding needs no room; the first new row takes the last place left.
  EXPECT_EQ(added.folded, 1u);
  EXPECT_EQ(listed(list), (std::vector<std::string>{"netease:n1", "qq:q1", "qq:q2"}));

  list.clear();
  merge.reset(kServices);
  merge.add_page(list, "kugou", 1, {row("q1", "z")}, 3);
  EXPECT_EQ(listed(list), (std::vector<std::string>{"kugou:q1"}));
  EXPECT_TRUE(list.at(0)->alternatives.empty());
}

TEST(SongMerge, RowsItDidNotListStayFirst) {
  SongList list;
  list.append({row("kept", "")}, 100);
  SongMerge merge(kServices);
  merge.add_page(list, "netease", 1, {row("kept", ""), row("n1", "")}, 100);
  EXPECT_EQ(listed(list), (std::vector<std::string>{":kept", "netease:kept", "netease:n1"}));
}

}  // namespace
}  // namespace lirova
