// Points the module loader at another folder (LIROVA_MODULE_DIR) for one
// test, and back when the object goes.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>

namespace lirova::testing {

class ModuleFolder {
 public:
  explicit ModuleFolder(const std::string& folder) {
    if (const char* was = ::getenv(kVariable)) was_ = was;
    ::setenv(kVariable, folder.c_str(), 1);
  }
  ~ModuleFolder() {
    if (was_) {
      ::setenv(kVariable, was_->c_str(), 1);
    } else {
      ::unsetenv(kVariable);
    }
  }
  ModuleFolder(const ModuleFolder&) = delete;
  ModuleFolder& operator=(const ModuleFolder&) = delete;

 private:
  static constexpr const char* kVariable = "LIROVA_MODULE_DIR";
  std::optional<std::string> was_;
};

}  // namespace lirova::testing
