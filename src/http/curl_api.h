// libcurl, loaded on first use rather than at process start: the library and
// its TLS, Kerberos and LDAP dependencies cost a noticeable part of start-up
// time, and most sessions send their first request only after the window is
// up. The curl headers still supply the types.
#pragma once

#include <curl/curl.h>

#include <optional>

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

// Loads the named libcurl build and initialises it globally; empty when the
// library or one of its functions cannot be had. Each call opens the library
// anew: use curl_api() for the process's one instance.
std::optional<CurlApi> load_curl_api(const char* library_name);

// libcurl loaded and globally initialised, once for the whole process and
// safe to call from any thread; null when the library or one of its
// functions cannot be had.
const CurlApi* curl_api();

}  // namespace lirova
