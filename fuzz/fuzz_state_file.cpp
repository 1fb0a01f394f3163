// The remembered-state file. Input: the file's bytes. They are read both from
// a scratch file, as at start-up, and from memory; whatever is accepted must
// be in range, and what is written back must read back the same.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/state_file.h"
#include "fuzz_check.h"
#include "text/text.h"

namespace {

// One scratch folder for the whole run, in memory when the machine has
// /dev/shm, removed at exit.
char scratch_folder[64];

const std::string& scratch_path() {
  static const std::string path = [] {
    const char* directory = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::snprintf(scratch_folder, sizeof scratch_folder, "%s/lirova-fuzz-state-XXXXXX", directory);
    FUZZ_CHECK(::mkdtemp(scratch_folder) != nullptr);
    std::atexit([] {
      ::unlink((std::string(scratch_folder) + "/state.json").c_str());
      ::unlink((std::string(scratch_folder) + "/written.json").c_str());
      ::rmdir(scratch_folder);
    });
    return std::string(scratch_folder) + "/state.json";
  }();
  return path;
}

void write_scratch(std::string_view content) {
  const int fd = ::open(scratch_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  FUZZ_CHECK(fd >= 0);
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    FUZZ_CHECK(n > 0);
    written += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  write_scratch(bytes);
  const lirova::StateReadResult read = lirova::read_state(scratch_path());
  const lirova::StateReadResult parsed = lirova::parse_state(bytes, scratch_path());
  FUZZ_CHECK(read.state == parsed.state);
  FUZZ_CHECK(read.warning == parsed.warning);

  const lirova::RememberedState& state = read.state;
  FUZZ_CHECK(state.volume_percent >= 0 && state.volume_percent <= 100);
  FUZZ_CHECK(lirova::is_valid_utf8(read.warning));
  FUZZ_CHECK(read.warning.find_first_of("\r\n") == std::string::npos);

  // Written back, it reads back the same (a path that is not UTF-8 excepted,
  // which is not remembered).
  if (read.warning.empty() && lirova::is_valid_utf8(state.service) && lirova::is_valid_utf8(state.download_folder)) {
    const std::string written = scratch_path().substr(0, scratch_path().rfind('/')) + "/written.json";
    FUZZ_CHECK(lirova::write_state(written, state).empty());
    const lirova::StateReadResult again = lirova::read_state(written);
    FUZZ_CHECK(again.warning.empty());
    FUZZ_CHECK(again.state == state);
  }
  return 0;
}
