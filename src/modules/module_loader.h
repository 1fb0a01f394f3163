// Optional parts of the program (libcurl, MariaDB Connector/C, the media
// player), each linked into a module of its own and opened on first use, so
// that start-up does not pay for them. The modules sit in
// <folder of the executable>/../lib/lirova/, in an install and in the build
// tree alike; the environment variable LIROVA_MODULE_DIR names another folder.
#pragma once

#include <string>
#include <string_view>

namespace lirova {

struct ModuleEntry {
  void* entry = nullptr;  // the module's entry symbol; null when it could not be had
  std::string module;     // the module's name, as "lirova_curl"
  std::string error;      // why not, in the dynamic loader's words; empty on success
};

// $LIROVA_MODULE_DIR when set and not empty, otherwise
// <folder of the executable>/../lib/lirova; empty when that is unknown.
std::string module_folder();

// Opens <folder>/<module>.so and looks up entry_symbol, every call anew. The
// module stays open for the rest of the process. A folder that is empty or
// not absolute is refused, so that no code loads from the working directory.
ModuleEntry open_module(const std::string& folder, std::string_view module, const char* entry_symbol);

// open_module in module_folder(), once per process for each module file;
// safe from any thread. The reference stays valid until the process ends.
const ModuleEntry& module_entry(std::string_view module, const char* entry_symbol);

// The user's words for a module that could not be had, in UTF-8:
// "缺少模块 lirova_curl（<why>）".
std::string missing_module_text(const ModuleEntry& entry);

}  // namespace lirova
