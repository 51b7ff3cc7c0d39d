#include "host/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>

#include "host/file_io.h"

namespace kavrin {
namespace {

std::filesystem::path temp_name(const std::filesystem::path& path) {
  std::random_device random;
  std::filesystem::path temp = path;
  temp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(random());
  return temp;
}

// The content in a file of the folder that has no name yet; nothing where the file system
// has no unnamed files.
Result<UniqueFd> unnamed_file(const std::filesystem::path& folder, mode_t mode) {
  UniqueFd fd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
  if (fd.valid()) return fd;
  if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return UniqueFd();
  return os_error(errno);
}

// The file a path ends at: a symbolic link is followed (link after link) to the path it names,
// so that the target is replaced in its own folder and the link stays a link.
Result<std::filesystem::path> link_target(std::filesystem::path path) {
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) return path;
    std::filesystem::path target = std::filesystem::read_symlink(path, ec);
    if (ec) return os_error(ec.value());
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return os_error(ELOOP);
}

}  // namespace

Status write_file_atomically(const std::filesystem::path& named_path, std::string_view content,
                             mode_t new_mode, mode_t add_mode) {
  auto target = link_target(named_path);
  if (!target) return target.failure();
  const std::filesystem::path& path = *target;
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  struct stat old_file;
  bool replacing = ::stat(path.c_str(), &old_file) == 0;

  auto unnamed = unnamed_file(folder, new_mode);
  if (!unnamed) return unnamed.failure();
  UniqueFd fd = std::move(*unnamed);
  std::filesystem::path temp = temp_name(path);
  bool named = !fd.valid();
  if (named) {
    fd = UniqueFd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, new_mode));
    if (!fd.valid()) return os_error(errno);
  }
  auto discard = [&](Failure failure) {
    if (named) ::unlink(temp.c_str());
    return failure;
  };

  if (auto written = write_all(fd.get(), content); !written) return discard(written.failure());
  if (replacing && ::fchmod(fd.get(), (old_file.st_mode & 07777) | add_mode) != 0) {
    return discard(os_error(errno));
  }
  if (auto synced = fsync_retrying(fd.get()); !synced) return discard(synced.failure());
  if (!named) {
    if (::linkat(AT_FDCWD, proc_fd_path(fd.get()).c_str(), AT_FDCWD, temp.c_str(),
                 AT_SYMLINK_FOLLOW) != 0) {
      return os_error(errno);
    }
    named = true;
  }
  if (::close(fd.release()) != 0) return discard(os_error(errno));
  if (::rename(temp.c_str(), path.c_str()) != 0) return discard(os_error(errno));

  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) (void)fsync_retrying(dir.get());
  return ok_status();
}

}  // namespace kavrin
