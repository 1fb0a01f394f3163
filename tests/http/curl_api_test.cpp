#include "http/curl_api.h"

#include <gtest/gtest.h>

namespace lirova {
namespace {

TEST(CurlApi, MissingLibraryGivesNothingRatherThanACrash) {
  EXPECT_FALSE(load_curl_api("libcurl-that-does-not-exist.so.4").has_value());
  // A library that loads but is not libcurl lacks the functions.
  EXPECT_FALSE(load_curl_api("libz.so.1").has_value());
}

TEST(CurlApi, LoadsOnceAndServesAWorkingHandle) {
  const CurlApi* first = curl_api();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, curl_api());
  CURL* easy = first->easy_init();
  ASSERT_NE(easy, nullptr);
  EXPECT_EQ(first->easy_setopt(easy, CURLOPT_URL, "http://127.0.0.1:9/"), CURLE_OK);
  EXPECT_STREQ(first->easy_strerror(CURLE_OK), "No error");
  first->easy_cleanup(easy);
}

}  // namespace
}  // namespace lirova
