// libcurl's functions, as the curl module (curl_module.cpp) hands them out.
// The module links libcurl and is opened on first use rather than at process
// start: the library and its TLS, Kerberos and LDAP dependencies cost a
// noticeable part of start-up time, and most sessions send their first
// request only after the window is up. The curl headers supply the types.
#pragma once

#include <curl/curl.h>

#include <string>

namespace lirova {

struct CurlApi {
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  void (*easy_cleanup)(CURL*);
  const char* (*easy_strerror)(CURLcode);

  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);

  CURLSH* (*share_init)();
  CURLSHcode (*share_setopt)(CURLSH*, CURLSHoption, ...);
  CURLSHcode (*share_cleanup)(CURLSH*);

  CURLM* (*multi_init)();
  CURLMcode (*multi_cleanup)(CURLM*);
  CURLMcode (*multi_add_handle)(CURLM*, CURL*);
  CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
  CURLMcode (*multi_perform)(CURLM*, int*);
  CURLMcode (*multi_poll)(CURLM*, curl_waitfd*, unsigned int, int, int*);
  CURLMcode (*multi_wakeup)(CURLM*);
  CURLMsg* (*multi_info_read)(CURLM*, int*);
  const char* (*multi_strerror)(CURLMcode);
};

inline constexpr const char* kCurlModule = "lirova_curl";
inline constexpr const char* kCurlEntry = "lirova_curl_api";
// The module's entry: the table, with libcurl globally initialised; null when
// that initialisation failed.
using CurlEntry = const CurlApi* (*)();

struct LoadedCurl {
  const CurlApi* api = nullptr;  // null: no transfer can be made
  std::string missing;           // the user's words (UTF-8) when the module could not be loaded
};

// The curl module, opened once for the whole process; safe from any thread.
LoadedCurl load_curl();

}  // namespace lirova
