#include "host/atomic_file.h"

#include <cerrno>
#include <string>

#include "host/file_io.h"
#include "host/held_folder.h"

namespace kavrin {
namespace {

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
  std::filesystem::path folder = target->parent_path();
  if (folder.empty()) folder = ".";
  auto held = HeldFolder::open(folder);
  if (!held) return os_error(error_number(held.error()));
  auto replaced = held->replace(target->filename().string(), content, new_mode, add_mode);
  if (!replaced) return os_error(error_number(replaced.error()));
  return ok_status();
}

}  // namespace kavrin
