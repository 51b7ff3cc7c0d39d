// Free space through statvfs: the blocks available to unprivileged users times their size.
#include <sys/statvfs.h>

#include "platform/disk_space.h"

namespace kavrin::platform {

std::optional<std::uint64_t> available_bytes(const std::filesystem::path& folder) {
  struct statvfs volume {};
  if (::statvfs(folder.c_str(), &volume) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(volume.f_bavail) * static_cast<std::uint64_t>(volume.f_frsize);
}

}  // namespace kavrin::platform
