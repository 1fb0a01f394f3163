#include "http/curl_api.h"

#include <dlfcn.h>

#include <mutex>

namespace lirova {
namespace {

constexpr const char* kLibraryName = "libcurl.so.4";

template <typename Function>
bool resolve(void* library, const char* name, Function& slot) {
  void* symbol = ::dlsym(library, name);
  slot = reinterpret_cast<Function>(symbol);
  return symbol != nullptr;
}

}  // namespace

std::optional<CurlApi> load_curl_api(const char* library_name) {
  // Never closed: handles and the global state live until the process ends.
  void* library = ::dlopen(library_name, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return std::nullopt;

  CurlApi api{};
  CURLcode (*global_init)(long) = nullptr;
  const bool complete = resolve(library, "curl_global_init", global_init) &&
                        resolve(library, "curl_easy_init", api.easy_init) &&
                        resolve(library, "curl_easy_setopt", api.easy_setopt) &&
                        resolve(library, "curl_easy_perform", api.easy_perform) &&
                        resolve(library, "curl_easy_getinfo", api.easy_getinfo) &&
                        resolve(library, "curl_easy_cleanup", api.easy_cleanup) &&
                        resolve(library, "curl_easy_strerror", api.easy_strerror) &&
                        resolve(library, "curl_slist_append", api.slist_append) &&
                        resolve(library, "curl_slist_free_all", api.slist_free_all) &&
                        resolve(library, "curl_share_init", api.share_init) &&
                        resolve(library, "curl_share_setopt", api.share_setopt) &&
                        resolve(library, "curl_share_cleanup", api.share_cleanup) &&
                        resolve(library, "curl_multi_init", api.multi_init) &&
                        resolve(library, "curl_multi_cleanup", api.multi_cleanup) &&
                        resolve(library, "curl_multi_add_handle", api.multi_add_handle) &&
                        resolve(library, "curl_multi_remove_handle", api.multi_remove_handle) &&
                        resolve(library, "curl_multi_perform", api.multi_perform) &&
                        resolve(library, "curl_multi_poll", api.multi_poll) &&
                        resolve(library, "curl_multi_wakeup", api.multi_wakeup) &&
                        resolve(library, "curl_multi_info_read", api.multi_info_read) &&
                        resolve(library, "curl_multi_strerror", api.multi_strerror);
  if (!complete || global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    ::dlclose(library);
    return std::nullopt;
  }
  return api;
}

const CurlApi* curl_api() {
  static std::optional<CurlApi> api;
  static std::once_flag once;
  std::call_once(once, [] { api = load_curl_api(kLibraryName); });
  return api ? &*api : nullptr;
}

}  // namespace lirova
