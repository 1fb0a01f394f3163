#include "modules/module_loader.h"

#include <gtest/gtest.h>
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
  EXPECT_EQ(&first, &module_entry(kCurlModule, kCurlEntry));
  {
    testing::TempDir empty;
    ModuleFolder pointed(empty.string());
    EXPECT_EQ(module_entry(kCurlModule, kCurlEntry).entry, nullptr);
  }
  EXPECT_EQ(&first, &module_entry(kCurlModule, kCurlEntry));
}

TEST(ModuleLoader, WithoutAChosenFolderLooksBesideTheProgramsFolder) {
  ModuleFolder unchosen("");
  // This test program sits in tests/modules/ of the build.
  const std::string folder = module_folder();
  EXPECT_TRUE(folder.ends_with("/tests/lib/lirova")) << folder;
  EXPECT_EQ(folder.find(".."), std::string::npos) << folder;
}

}  // namespace
}  // namespace lirova
