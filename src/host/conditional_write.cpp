#include "host/conditional_write.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "host/atomic_file.h"
#include "host/file_io.h"

namespace kavrin {
namespace {

// A writer holds the lock for one read and one write; waiting longer means it hangs.
constexpr auto kLockWait = std::chrono::seconds(2);

// The folder's lock, held while the returned descriptor is open; an invalid descriptor where the
// file system has no locks.
Result<UniqueFd> lock_folder(const std::filesystem::path& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return os_error(errno);
  auto deadline = std::chrono::steady_clock::now() + kLockWait;
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return UniqueFd();
    if (std::chrono::steady_clock::now() >= deadline) {
      return fail("another writer holds the folder " + folder.string());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return fd;
}

}  // namespace

Result<bool> replace_file_if_unchanged(const std::filesystem::path& path,
                                       std::optional<std::string_view> expected,
                                       std::string_view content) {
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  auto lock = lock_folder(folder);
  if (!lock) return lock.failure();

  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) return os_error(errno);
    if (expected) return false;
  } else {
    if (!expected) return false;
    auto current = read_whole_file(path);
    if (!current) return fail("cannot read " + path.string());
    if (*current != *expected) return false;
  }
  if (auto written = write_file_atomically(path, content); !written) return written.failure();
  return true;
}

}  // namespace kavrin
