/*
 * Takes libcurl's function table from load_curl and uses it from easy_init to easy_cleanup without
 * starting a transfer.
 */
#include "http/curl_api.h"

#include <gtest/gtest.h>

namespace lirova {
namespace {

TEST(CurlModule, ServesAWorkingLibcurl) {
  const LoadedCurl curl = load_curl();
  ASSERT_NE(curl.api, nullptr) << curl.missing;
  // A second load must hand back the same table.
  EXPECT_EQ(curl.api, load_curl().api);
  CURL* easy = curl.api->easy_init();
  ASSERT_NE(easy, nullptr);
  EXPECT_EQ(curl.api->easy_setopt(easy, CURLOPT_URL, "http://127.0.0.1:9/"), CURLE_OK);
  EXPECT_STREQ(curl.api->easy_strerror(CURLE_OK), "No error");
  curl.api->easy_cleanup(easy);
}

}  // namespace
}  // namespace lirova
