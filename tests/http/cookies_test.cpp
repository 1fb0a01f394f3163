#include "http/cookies.h"

#include <gtest/gtest.h>

#include <string>

namespace lirova {
namespace {

struct MergeCase {
  std::string old_cookies;
  std::string new_cookies;
  std::string merged;
  std::string new_afterwards;
};

class MergeCookies : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeCookies, MergesAndLeavesBothArgumentsChanged) {
  const MergeCase& c = GetParam();
  Text old_cookies = c.old_cookies;
  Text new_cookies = c.new_cookies;
  EXPECT_EQ(merge_cookies(old_cookies, new_cookies), c.merged);
  EXPECT_EQ(old_cookies, c.merged);
  EXPECT_EQ(new_cookies, c.new_afterwards);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MergeCookies,
    ::testing::Values(MergeCase{"sid=1; lang=zh; theme=dark", "sid=2; theme=deleted; track=9",
                                "sid=2; track=9; lang=zh", "sid=2;theme=deleted;track=9"},
                      MergeCase{"a=1; b=2", "b=deleted; c=3; c=3", "c=3; a=1", "b=deleted;c=3;c=3"},
                      MergeCase{"a=1; b=2", "b=3; b=4", "b=3; b=4; a=1", "b=3;b=4"},
                      MergeCase{"", "x=1; y=2", "x=1; y=2", "x=1;y=2"}, MergeCase{"x=1", "", "x=1", ""},
                      MergeCase{"a=1; a=2", "", "a=1", ""}, MergeCase{"k = one two; m=n", "k=w", "k=w; m=n", "k=w"},
                      MergeCase{"a=1", "A=2", "A=2; a=1", "A=2"}, MergeCase{"p=x=deleted; q=2", "", "q=2", ""},
                      MergeCase{"x=Deleted", "", "x=Deleted", ""}, MergeCase{"", "", "", ""},
                      // Empty pieces from ";;" or a trailing ";" never become items.
                      MergeCase{"a=1;; b=2;", ";c=3;", "c=3; a=1; b=2", ";c=3;"},
                      // Full-width spaces (A1 A1) go as ASCII spaces do.
                      MergeCase{"\xA1\xA1s=1\xA1\xA1", "t=2", "t=2; s=1", "t=2"},
                      // The trail byte A1 of one character and the lead byte A1 of the next
                      // are no full-width space: both characters stay whole.
                      MergeCase{"v=\xB0\xA1\xA1\xB0", "w= \xB0\xA1\xA1\xA1", "w=\xB0\xA1; v=\xB0\xA1\xA1\xB0",
                                "w=\xB0\xA1"},
                      // A space is never a trail byte: behind a stray lead byte it goes too.
                      MergeCase{"z=\x81 1", "a=\x81 ;b=1",
                                "a=\x81; b=1; z=\x81"
                                "1",
                                "a=\x81;b=1"},
                      // Four-byte characters (😀, 아) stay whole next to full-width spaces.
                      MergeCase{"e=\x94\x39\xFC\x36\xA1\xA1", "n=\x83\x32\xE0\x33 ",
                                "n=\x83\x32\xE0\x33; e=\x94\x39\xFC\x36", "n=\x83\x32\xE0\x33"}));

TEST(CookieName, IsTheTrimmedTextBeforeTheFirstEquals) {
  EXPECT_EQ(cookie_name(" sid =1"), "sid");
  EXPECT_EQ(cookie_name("p=x=deleted"), "p");
  EXPECT_EQ(cookie_name(" flag "), "flag");
  EXPECT_EQ(cookie_name("=v"), "");
}

TEST(CookieNamePresent, ComparesNamesExactly) {
  const std::vector<Text> list = {"a=1", " B = 2"};
  EXPECT_TRUE(cookie_name_present(list, "a"));
  EXPECT_TRUE(cookie_name_present(list, "B"));
  EXPECT_FALSE(cookie_name_present(list, "A"));
  EXPECT_FALSE(cookie_name_present(list, "a=1"));
  EXPECT_FALSE(cookie_name_present({}, "a"));
}

TEST(UniqueItems, KeepsTheFirstOfIdenticalItems) {
  EXPECT_EQ(unique_items("a; b; a; c; b", "; "), "a; b; c");
  EXPECT_EQ(unique_items("", "; "), "");
  EXPECT_EQ(unique_items("a=1; a=2; a=1", "; "), "a=1; a=2");
  EXPECT_EQ(unique_items("x|x|x", "|"), "x");
}

TEST(ItemIndex, IsOneBasedAndFindsTheFirstEqualItem) {
  const std::vector<Text> list = {"a", "b", "a"};
  EXPECT_EQ(item_index(list, "a"), 1);
  EXPECT_EQ(item_index(list, "b"), 2);
  EXPECT_EQ(item_index(list, "A"), -1);
  EXPECT_EQ(item_index({}, "a"), -1);
}

}  // namespace
}  // namespace lirova
