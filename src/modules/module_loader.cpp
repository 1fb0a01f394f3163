#include "modules/module_loader.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <system_error>

namespace lirova {
namespace {

// Empty when the program's own place is unknown (no /proc): a folder taken
// relative to the working directory would load whatever code lies there.
std::string default_folder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !program.is_absolute()) return std::string();
  return (program.parent_path() / ".." / "lib" / "lirova").lexically_normal().string();
}

}  // namespace

std::string module_folder() {
  if (const char* chosen = std::getenv("LIROVA_MODULE_DIR"); chosen != nullptr && *chosen != '\0') return chosen;
  static const std::string folder = default_folder();
  return folder;
}

ModuleEntry open_module(const std::string& folder, std::string_view module, const char* entry_symbol) {
  ModuleEntry result;
  result.module = module;
  if (folder.empty()) {
    result.error = "the program's own folder is unknown (/proc/self/exe cannot be read); set LIROVA_MODULE_DIR";
    return result;
  }
  if (folder.front() != '/') {
    result.error =
        "the module folder \"" + folder + "\" is not an absolute path; modules load from absolute folders only";
    return result;
  }
  const std::string path = (std::filesystem::path(folder) / (result.module + ".so")).string();
  // Local: the modules' libraries must not stand in for the program's own symbols.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    result.error = why != nullptr ? why : path + ": cannot be opened";
    return result;
  }
  ::dlerror();
  result.entry = ::dlsym(handle, entry_symbol);
  if (result.entry == nullptr) {
    const char* why = ::dlerror();
    result.error = why != nullptr ? why : path + ": no " + entry_symbol;
    ::dlclose(handle);
  }
  return result;
}

const ModuleEntry& module_entry(std::string_view module, const char* entry_symbol) {
  // Keyed by the file, so that a test pointing LIROVA_MODULE_DIR elsewhere
  // sees that folder rather than what an earlier call found.
  static std::mutex mutex;
  static std::map<std::string, ModuleEntry, std::less<>> opened;
  const std::string folder = module_folder();
  std::string key = folder + '/' + std::string(module);
  std::lock_guard lock(mutex);
  auto found = opened.find(key);
  if (found == opened.end()) found = opened.emplace(std::move(key), open_module(folder, module, entry_symbol)).first;
  return found->second;
}

std::string missing_module_text(const ModuleEntry& entry) {
  return "缺少模块 " + entry.module + "（" + entry.error + "）";
}

}  // namespace lirova
