#pragma once

// A folder held open by its handle, and what lies below it reached one name at a time through
// the handle of the folder before, never following a symbolic link: folders renamed, or swapped
// for links, while an operation runs cannot lead it anywhere else. Every failure is the system's
// error number (a Json integer): ENOENT for a missing entry, ELOOP or ENOTDIR where a link or a
// file stands in place of a folder, EINVAL for an entry that is no regular file, EEXIST for a
// name that is taken, EXDEV for the fenced folder.

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_io.h"
#include "host/result.h"

namespace kavrin {

// Which file an entry is, whatever its names.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> identity_of(const std::filesystem::path& path);

// The error number of a failure of the operations below.
int error_number(const Json& error);
inline Failure errno_failure(int code) {
  return fail(Json(code));
}

class HeldFolder {
 public:
  // Opens folder, following links on its way (callers check the real location), and holds it.
  // Nothing entered from it may be fence.
  static Result<HeldFolder> open(const std::filesystem::path& folder,
                                 std::optional<FileIdentity> fence = std::nullopt);

  int fd() const { return fd_.get(); }
  // Where the folder is now, as the kernel sees it; empty when that cannot be told.
  std::filesystem::path real_path() const;

  // The folder name inside this one.
  Result<HeldFolder> enter(const std::string& name) const;
  // The same, made first when it is missing (made by someone else meanwhile is no failure).
  Result<HeldFolder> enter_or_make(const std::string& name) const;
  // The folder at the end of names, each entered in turn.
  Result<HeldFolder> walk(const std::vector<std::string>& names, bool make = false) const;

  // The entry name itself (a link is not followed).
  Result<struct stat> entry(const std::string& name) const;
  // The regular file name, opened for reading.
  Result<UniqueFd> open_regular(const std::string& name) const;
  // The sorted names of the entries.
  Result<std::vector<std::string>> names() const;

  // Replaces the file name (or makes it) once the new content is complete: it is written into
  // an unnamed file of this folder, flushed, named and renamed over the old entry, and the
  // folder is flushed. The replacement keeps the old file's permissions, plus add_mode; a new
  // file gets new_mode (less the umask). Nothing is left behind when this fails.
  Status replace(const std::string& name, std::string_view content, mode_t new_mode = 0644,
                 mode_t add_mode = 0) const;
  // Makes the file name with content, never replacing an entry: EEXIST when the name is taken.
  // unnamed: the name appears only with the whole content (an unnamed file linked into place);
  // false, or a file system without unnamed files: a plain exclusive create.
  Status create(const std::string& name, std::string_view content, bool unnamed = true) const;

 private:
  HeldFolder(UniqueFd fd, std::optional<FileIdentity> fence) : fd_(std::move(fd)), fence_(fence) {}
  Result<HeldFolder> adopt(UniqueFd fd) const;

  UniqueFd fd_;
  std::optional<FileIdentity> fence_;
};

// The names that lead from folder to path, both in canonical form, path inside folder.
std::vector<std::string> names_below(const std::filesystem::path& folder,
                                     const std::filesystem::path& path);

}  // namespace kavrin
