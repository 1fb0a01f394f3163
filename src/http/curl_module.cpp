// The curl module: libcurl is linked here rather than into the program, and
// handed out as one table.
#include "http/curl_api.h"

extern "C" __attribute__((visibility("default"))) const lirova::CurlApi* lirova_curl_api() {
  static const lirova::CurlApi* const api = []() -> const lirova::CurlApi* {
    // Once, before any thread can use libcurl; never cleaned up, as handles
    // may live until the process ends.
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    static const lirova::CurlApi table{
        .easy_init = &curl_easy_init,
        .easy_setopt = &curl_easy_setopt,
        .easy_perform = &curl_easy_perform,
        .easy_getinfo = &curl_easy_getinfo,
        .easy_cleanup = &curl_easy_cleanup,
        .easy_strerror = &curl_easy_strerror,
        .slist_append = &curl_slist_append,
        .slist_free_all = &curl_slist_free_all,
        .share_init = &curl_share_init,
        .share_setopt = &curl_share_setopt,
        .share_cleanup = &curl_share_cleanup,
        .multi_init = &curl_multi_init,
        .multi_cleanup = &curl_multi_cleanup,
        .multi_add_handle = &curl_multi_add_handle,
        .multi_remove_handle = &curl_multi_remove_handle,
        .multi_perform = &curl_multi_perform,
        .multi_poll = &curl_multi_poll,
        .multi_wakeup = &curl_multi_wakeup,
        .multi_info_read = &curl_multi_info_read,
        .multi_strerror = &curl_multi_strerror,
    };
    return &table;
  }();
  return api;
}
