// A small file system of its own (tmpfs) for the tests of a full disk: it
// fills as real disks do, with ENOSPC. Mounting needs root (CAP_SYS_ADMIN);
// where it is refused, mounted() is false and the test says it is skipped.
#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/test_files.h"

namespace lirova::testing {

class SmallDisk {
 public:
  explicit SmallDisk(long long bytes) {
    if (folder_.path().empty()) return;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tmpfs", folder_.string().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
      mounted_ = true;
    else
      why_not_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(folder_.string().c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }
  const std::filesystem::path& path() const { return folder_.path(); }
  std::filesystem::path operator/(std::string_view name) const { return folder_ / name; }

 private:
  TempDir folder_{"lirova-small-disk"};
  bool mounted_ = false;
  std::string why_not_;
};

}  // namespace lirova::testing
