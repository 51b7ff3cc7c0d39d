#include "host/conditional_write.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "host/file_io.h"

namespace kavrin {
namespace {

// A writer holds the lock for one read and one write; waiting longer means it hangs.
constexpr auto kLockWait = std::chrono::seconds(2);

// The folder's lock, held while the returned descriptor is open; an invalid descriptor where the
// file system has no locks.
Result<UniqueFd> lock_folder(const HeldFolder& folder) {
  UniqueFd fd(::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return os_error(errno);
  auto deadline = std::chrono::steady_clock::now() + kLockWait;
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return UniqueFd();
    if (std::chrono::steady_clock::now() >= deadline) {
      return fail("another writer holds the folder " + folder.real_path().string());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return fd;
}

}  // namespace

Result<bool> replace_file_if_unchanged(const HeldFolder& folder, const std::string& name,
                                       std::optional<std::string_view> expected,
                                       std::string_view content) {
  auto lock = lock_folder(folder);
  if (!lock) return lock.failure();

  auto file = folder.open_regular(name);
  if (!file) {
    int code = error_number(file.error());
    if (code != ENOENT) return os_error(code);
    if (expected) return false;
  } else {
    if (!expected) return false;
    auto current = read_open_file(file->get());
    if (!current) return fail("cannot read " + name);
    if (*current != *expected) return false;
  }
  if (auto written = folder.replace(name, content); !written) {
    return os_error(error_number(written.error()));
  }
  return true;
}

}  // namespace kavrin
