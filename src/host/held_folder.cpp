/*
 * Holds one folder by descriptor and reaches everything in it through calls relative to that
 * descriptor, taking single checked names rather than paths. Each new folder handle passes through
 * adopt, which confirms it is a folder, compares it with the fence and hands the fence on. The
 * handles are O_PATH ones, which can't be read or flushed, so code that lists or flushes the
 * folder first reopens "." through them. Writers finish and flush the content before they report
 * success.
 */
#include "host/held_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>

namespace kavrin {
namespace fs = std::filesystem;
namespace {

// A name must be one step below the handle, since a slash or ".." would lead elsewhere. The zero
// byte is refused because c_str() would end there: "a", zero, "b" would act on "a".
bool plain_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// The file systems that have no unnamed files say so in one of these ways.
bool no_unnamed_files(int code) {
  return code == EOPNOTSUPP || code == EISDIR || code == EINVAL;
}

}  // namespace

// Follows links, so a link yields the identity of its target. nullopt stands for a failure here
// but means no fence when given to open.
std::optional<FileIdentity> identity_of(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino};
}

int error_number(const Json& error) {
  return error.is_number_integer() ? error.get<int>() : EIO;
}

Result<HeldFolder> HeldFolder::open(const fs::path& folder, std::optional<FileIdentity> fence) {
  UniqueFd fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return errno_failure(errno);
  // The temporary holds no descriptor; it only carries the fence into adopt.
  return HeldFolder(UniqueFd(), fence).adopt(std::move(fd));
}

Result<HeldFolder> HeldFolder::adopt(UniqueFd fd) const {
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return errno_failure(errno);
  if (!S_ISDIR(st.st_mode)) return errno_failure(ENOTDIR);
  // Compares device and inode, not paths, so the fence holds under another name or mount. The
  // folder given to open is checked too.
  if (fence_ && *fence_ == FileIdentity{st.st_dev, st.st_ino}) return errno_failure(EXDEV);
  return HeldFolder(std::move(fd), fence_);
}

fs::path HeldFolder::real_path() const {
  std::error_code ec;
  fs::path target = fs::read_symlink(proc_fd_path(fd_.get()), ec);
  if (ec || !target.is_absolute()) return {};
  return target;
}

Result<HeldFolder> HeldFolder::enter(const std::string& name) const {
  if (!plain_name(name)) return errno_failure(EINVAL);
  // A link is not followed: it fails here, or opens as itself and fails as no folder.
  UniqueFd fd(::openat(fd_.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return errno_failure(errno);
  return adopt(std::move(fd));
}

Result<HeldFolder> HeldFolder::enter_or_make(const std::string& name) const {
  if (!plain_name(name)) return errno_failure(EINVAL);
  // EEXIST is accepted whatever the entry is; enter then refuses a file or a link.
  if (::mkdirat(fd_.get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
    return errno_failure(errno);
  }
  return enter(name);
}

Result<HeldFolder> HeldFolder::walk(const std::vector<std::string>& names, bool make) const {
  // Works on a duplicate, so this object keeps its own handle and empty names give a second handle
  // to the same folder.
  UniqueFd start(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
  if (!start.valid()) return errno_failure(errno);
  HeldFolder folder(std::move(start), fence_);
  for (const auto& name : names) {
    auto next = make ? folder.enter_or_make(name) : folder.enter(name);
    // Folders made before the failing name stay.
    if (!next) return next.failure();
    folder = std::move(*next);
  }
  return folder;
}

Result<struct stat> HeldFolder::entry(const std::string& name) const {
  if (!plain_name(name)) return errno_failure(EINVAL);
  struct stat st {};
  if (::fstatat(fd_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno_failure(errno);
  }
  return st;
}

Result<UniqueFd> HeldFolder::open_regular(const std::string& name) const {
  auto found = entry(name);
  if (!found) return found.failure();
  if (S_ISLNK(found->st_mode)) return errno_failure(ELOOP);
  // Only regular files are opened at all: opening a device or a pipe can act or block.
  if (!S_ISREG(found->st_mode)) return errno_failure(EINVAL);
  UniqueFd file(
      ::openat(fd_.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.valid()) return errno_failure(errno);
  struct stat opened {};
  if (::fstat(file.get(), &opened) != 0) return errno_failure(errno);
  // Judges the opened file itself, as the name may have changed hands since entry looked.
  // O_NONBLOCK above keeps a pipe put there from blocking the open.
  if (!S_ISREG(opened.st_mode)) return errno_failure(EINVAL);  // swapped meanwhile
  return file;
}

Result<std::vector<std::string>> HeldFolder::names() const {
  UniqueFd readable(::openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!readable.valid()) return errno_failure(errno);
  DIR* dir = ::fdopendir(readable.get());
  if (dir == nullptr) return errno_failure(errno);
  readable.release();  // the stream owns it now
  std::vector<std::string> result;
  for (;;) {
    // readdir returns null both at the end and on an error; only errno, cleared before each call,
    // tells them apart.
    errno = 0;
    const dirent* item = ::readdir(dir);
    if (item == nullptr) {
      // Saved before closedir, which may change errno.
      const int code = errno;
      ::closedir(dir);
      if (code != 0) return errno_failure(code);
      break;
    }
    std::string name = item->d_name;
    if (name != "." && name != "..") result.push_back(std::move(name));
  }
  std::sort(result.begin(), result.end());  // char_traits<char> compares bytes as unsigned
  return result;
}

Status HeldFolder::replace(const std::string& name, std::string_view content, mode_t new_mode,
                           mode_t add_mode) const {
  if (!plain_name(name)) return errno_failure(EINVAL);
  struct stat old_file {};
  // False for a link as well: the rename then replaces the link, not its target, and the mode
  // comes from new_mode.
  bool replacing = ::fstatat(fd_.get(), name.c_str(), &old_file, AT_SYMLINK_NOFOLLOW) == 0 &&
                   S_ISREG(old_file.st_mode);

  UniqueFd fd(::openat(fd_.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, new_mode));
  // errno must still be the one from openat, so nothing may come between.
  if (!fd.valid() && !no_unnamed_files(errno)) return errno_failure(errno);
  std::random_device random;
  std::string temp = name + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(random());
  bool named = !fd.valid();
  if (named) {
    fd = UniqueFd(::openat(fd_.get(), temp.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, new_mode));
    if (!fd.valid()) return errno_failure(errno);
  }
  // named tells whether temp exists in the folder and has to be removed. The code is passed by
  // value, so unlinkat can't disturb it.
  auto discard = [&](int code) -> Status {
    if (named) ::unlinkat(fd_.get(), temp.c_str(), 0);
    return errno_failure(code);
  };

  if (int code = write_all_or_errno(fd.get(), content)) return discard(code);
  // fchmod isn't subject to the umask. An old mode of 0640 with add_mode 0111 gives 0751.
  if (replacing && ::fchmod(fd.get(), (old_file.st_mode & 07777) | add_mode) != 0) {
    return discard(errno);
  }
  // Flushed before the rename, so that a crash doesn't leave the name on unwritten content.
  if (int code = fsync_or_errno(fd.get())) return discard(code);
  // linkat can't replace an entry, so the file gets the temporary name first and renameat then
  // swaps it in at one stroke.
  if (!named) {
    if (::linkat(AT_FDCWD, proc_fd_path(fd.get()).c_str(), fd_.get(), temp.c_str(),
                 AT_SYMLINK_FOLLOW) != 0) {
      return errno_failure(errno);
    }
    named = true;
  }
  if (::close(fd.release()) != 0) return discard(errno);
  if (::renameat(fd_.get(), temp.c_str(), fd_.get(), name.c_str()) != 0) return discard(errno);

  UniqueFd dir(::openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The result is dropped because the new file is already in place.
  if (dir.valid()) (void)fsync_or_errno(dir.get());
  return ok_status();
}

Status HeldFolder::create(const std::string& name, std::string_view content, bool unnamed) const {
  if (!plain_name(name)) return errno_failure(EINVAL);
  struct stat existing {};
  // Cheap early answer; the guarantee is the link or the exclusive open below.
  if (::fstatat(fd_.get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    return errno_failure(EEXIST);
  }
  if (unnamed) {
    UniqueFd file(::openat(fd_.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (file.valid()) {
      if (int code = write_all_or_errno(file.get(), content)) return errno_failure(code);
      if (int code = fsync_or_errno(file.get())) return errno_failure(code);
      // Linking fails when any entry of that name exists.
      if (::linkat(AT_FDCWD, proc_fd_path(file.get()).c_str(), fd_.get(), name.c_str(),
                   AT_SYMLINK_FOLLOW) != 0) {
        return errno_failure(errno);
      }
      return ok_status();
    }
    // Other errors, such as a full disk, end here instead of trying the plain create.
    if (!no_unnamed_files(errno)) return errno_failure(errno);
  }
  UniqueFd file(::openat(fd_.get(), name.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666));
  if (!file.valid()) return errno_failure(errno);
  if (int code = write_all_or_errno(file.get(), content)) return errno_failure(code);
  if (int code = fsync_or_errno(file.get())) return errno_failure(code);
  if (::close(file.release()) != 0) return errno_failure(errno);
  return ok_status();
}

// From "/srv/data" to "/srv/data/x/y" gives "x", "y"; equal paths give ".", which is skipped, so
// the list is empty.
std::vector<std::string> names_below(const fs::path& folder, const fs::path& path) {
  std::vector<std::string> names;
  for (const auto& part : path.lexically_relative(folder)) {
    if (!part.empty() && part != ".") names.push_back(part.string());
  }
  return names;
}

}  // namespace kavrin
