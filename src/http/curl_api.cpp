/*
 * Looks up the curl module's entry and calls it for the function table, or returns why it is
 * missing.
 */
#include "http/curl_api.h"

#include "modules/module_loader.h"

namespace lirova {

LoadedCurl load_curl() {
  const ModuleEntry& module = module_entry(kCurlModule, kCurlEntry);
  LoadedCurl loaded;
  if (module.entry == nullptr) {
    loaded.missing = missing_module_text(module);
    return loaded;
  }
  loaded.api = reinterpret_cast<CurlEntry>(module.entry)();
  return loaded;
}

}  // namespace lirova
