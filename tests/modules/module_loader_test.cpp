/*
 * Checks how a module's shared library is found, opened and remembered. open_module takes a folder
 * and reports a failure as a null entry with an error text; module_entry uses the folder in force
 * and hands back the same object for the same folder. ModuleFolder changes that folder for as long
 * as it lives, so the tests put it in a scope.
 */
#include "modules/module_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "http/curl_api.h"
#include "support/module_folder.h"
#include "support/test_files.h"

namespace lirova {
namespace {

using testing::ModuleFolder;

TEST(ModuleLoader, AnEmptyFolderNamesTheMissingModuleAndWhy) {
  testing::TempDir empty;
  const ModuleEntry missing = open_module(empty.string(), "lirova_curl", "lirova_curl_api");
  EXPECT_EQ(missing.entry, nullptr);
  EXPECT_EQ(missing.module, "lirova_curl");
  // The error has to give both the full path that was tried and the system's reason, since the
  // text for the user is built from it.
  EXPECT_NE(missing.error.find(empty.string() + "/lirova_curl.so"), std::string::npos) << missing.error;
  EXPECT_NE(missing.error.find("No such file"), std::string::npos) << missing.error;
  EXPECT_EQ(missing_module_text(missing), "缺少模块 lirova_curl（" + missing.error + "）");
}

TEST(ModuleLoader, AModuleWithoutTheEntryIsRefused) {
  const ModuleEntry wrong = open_module(module_folder(), "lirova_curl", "no_such_entry");
  EXPECT_EQ(wrong.entry, nullptr);
  EXPECT_NE(wrong.error.find("no_such_entry"), std::string::npos) << wrong.error;
}

TEST(ModuleLoader, OpensOncePerFolderAndFollowsTheChosenFolder) {
  const ModuleEntry& first = module_entry(kCurlModule, kCurlEntry);
  ASSERT_NE(first.entry, nullptr) << first.error;
  // The same address, not just an equal entry: the second call must return the remembered result.
  EXPECT_EQ(&first, &module_entry(kCurlModule, kCurlEntry));
  {
    testing::TempDir empty;
    // A failure in this folder must not replace what is remembered for the first one, which is in
    // force again after the scope.
    ModuleFolder pointed(empty.string());
    EXPECT_EQ(module_entry(kCurlModule, kCurlEntry).entry, nullptr);
  }
  EXPECT_EQ(&first, &module_entry(kCurlModule, kCurlEntry));
}

// A working module sits where a relative folder would point; it must stay
// unloaded, as must anything when the program's own folder is unknown.
TEST(ModuleLoader, NoCodeLoadsRelativeToTheWorkingDirectory) {
  const std::filesystem::path real = std::filesystem::path(module_folder()) / "lirova_curl.so";
  testing::TempDir work;
  std::filesystem::create_directories(work / "lib");
  std::filesystem::copy_file(real, work / "lib" / "lirova_curl.so");
  // The working directory belongs to the whole process, so it is put back at the end. The checks
  // in between are EXPECT, so a mismatch still reaches that line.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(work.path());
  // All three spellings lead to the copied module from the working directory, so a refusal cannot
  // be due to a missing file.
  for (const std::string relative : {"lib", "./lib", "lib/../lib"}) {
    ModuleFolder pointed(relative);
    const ModuleEntry& refused = module_entry(kCurlModule, kCurlEntry);
    EXPECT_EQ(refused.entry, nullptr) << relative;
    EXPECT_NE(refused.error.find("not an absolute path"), std::string::npos) << refused.error;
  }
  const ModuleEntry unknown = open_module("", kCurlModule, kCurlEntry);
  EXPECT_EQ(unknown.entry, nullptr);
  EXPECT_NE(unknown.error.find("/proc/self/exe"), std::string::npos) << unknown.error;
  std::filesystem::current_path(before);
}

TEST(ModuleLoader, WithoutAChosenFolderLooksBesideTheProgramsFolder) {
  ModuleFolder unchosen("");
  // This test program sits in tests/modules/ of the build.
  const std::string folder = module_folder();
  EXPECT_TRUE(folder.ends_with("/tests/lib/lirova")) << folder;
  // The path is tidied: going up from tests/modules/ must not leave a ".." in it.
  EXPECT_EQ(folder.find(".."), std::string::npos) << folder;
}

}  // namespace
}  // namespace lirova
