#include "team_files/team_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>

#include "host/file_io.h"
#include "host/file_scope.h"

namespace kavrin::team_files {
namespace fs = std::filesystem;
namespace {

// Where an opened handle really is: the kernel's view, whatever links led there.
std::optional<fs::path> real_path(int fd) {
  std::error_code ec;
  fs::path target = fs::read_symlink(proc_fd_path(fd), ec);
  if (ec || target.empty() || !target.is_absolute()) return std::nullopt;
  return target;
}

struct Root {
  UniqueFd fd;
  fs::path canonical;
};

Result<Root> open_root(const std::string& root, const RootGate& gate) {
  // The system would stop at a NUL and open some other, shorter path.
  if (root.find('\0') != std::string::npos) return fail(kFolderNotFound);
  UniqueFd fd(::open(root.c_str(), O_PATH | O_CLOEXEC));
  if (!fd.valid()) return fail(kFolderNotFound);
  auto canonical = real_path(fd.get());
  // A root outside the scope reads like a missing one, so it reveals nothing of the disk.
  if (!canonical || !gate(*canonical)) return fail(kFolderNotFound);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode)) return fail(kNotAFolder);
  return Root{std::move(fd), std::move(*canonical)};
}

// Opens what rel names below the root, following links, and proves that it lies inside.
// Nothing when it does not exist (or cannot be reached at all).
Result<std::optional<UniqueFd>> open_inside(const Root& root, const std::string& rel,
                                            struct stat& st) {
  UniqueFd fd(rel.empty() ? ::fcntl(root.fd.get(), F_DUPFD_CLOEXEC, 0)
                          : ::openat(root.fd.get(), rel.c_str(), O_PATH | O_CLOEXEC));
  if (!fd.valid()) return std::optional<UniqueFd>();
  auto where = real_path(fd.get());
  if (!where || !path_within(*where, root.canonical)) return fail(kInvalidPath);
  if (::fstat(fd.get(), &st) != 0) return fail(kInvalidPath);
  return std::optional<UniqueFd>(std::move(fd));
}

bool valid_utf8(std::string_view text) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += len;
  }
  return true;
}

// Unnamed file in the folder, filled and flushed, then linked under its name: the name appears
// only with its whole content, and linking fails when any entry of that name exists.
// Nothing when the file system has no unnamed files.
std::optional<Result<Json>> create_unnamed(int folder, const std::string& name,
                                           const std::string& text) {
  UniqueFd file(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  if (!file.valid()) {
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return std::nullopt;
    return Result<Json>(os_error(errno));
  }
  if (auto written = write_all(file.get(), text); !written) return Result<Json>(written.failure());
  if (auto synced = fsync_retrying(file.get()); !synced) return Result<Json>(synced.failure());
  if (::linkat(AT_FDCWD, proc_fd_path(file.get()).c_str(), folder, name.c_str(),
               AT_SYMLINK_FOLLOW) != 0) {
    if (errno == EEXIST) return Result<Json>(fail(kFileExists));
    return Result<Json>(os_error(errno));
  }
  return Result<Json>(Json(nullptr));
}

Result<Json> create_exclusive(int folder, const std::string& name, const std::string& text) {
  UniqueFd file(
      ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
  if (!file.valid()) {
    if (errno == EEXIST) return fail(kFileExists);
    return os_error(errno);
  }
  if (auto written = write_all(file.get(), text); !written) return written.failure();
  if (auto synced = fsync_retrying(file.get()); !synced) return synced.failure();
  if (::close(file.release()) != 0) return os_error(errno);
  return Json(nullptr);
}

}  // namespace

bool valid_path_part(std::string_view part) {
  if (part.empty() || part.size() > kMaxPartBytes || part == "." || part == "..") return false;
  return std::all_of(part.begin(), part.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
  });
}

std::optional<std::vector<std::string>> split_rel_path(std::string_view rel) {
  std::vector<std::string> parts;
  if (rel.empty()) return parts;
  size_t start = 0;
  for (;;) {
    size_t slash = rel.find('/', start);
    std::string_view part =
        rel.substr(start, slash == std::string_view::npos ? rel.npos : slash - start);
    if (parts.size() == kMaxParts || !valid_path_part(part)) return std::nullopt;
    parts.emplace_back(part);
    if (slash == std::string_view::npos) return parts;
    start = slash + 1;
  }
}

Result<Json> list_dir(const std::string& root_text, const std::string& rel, const RootGate& gate) {
  auto root = open_root(root_text, gate);
  if (!root) return root.failure();
  if (!split_rel_path(rel)) return fail(kInvalidPath);
  struct stat st {};
  auto opened = open_inside(*root, rel, st);
  if (!opened) return opened.failure();
  if (!opened->has_value()) return Json::array();
  if (!S_ISDIR(st.st_mode)) return fail(kInvalidPath);

  UniqueFd readable(::openat((*opened)->get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!readable.valid()) return os_error(errno);
  DIR* dir = ::fdopendir(readable.get());
  if (dir == nullptr) return os_error(errno);
  readable.release();  // the stream owns it now
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      const int err = errno;
      ::closedir(dir);
      if (err != 0) return os_error(err);
      break;
    }
    // The part rule admits ASCII only, so a name that is not valid Unicode never passes.
    if (valid_path_part(entry->d_name)) names.emplace_back(entry->d_name);
  }
  std::sort(names.begin(), names.end());  // char_traits<char> compares bytes as unsigned
  return Json(names);
}

Result<Json> read_file(const std::string& root_text, const std::string& rel, const RootGate& gate) {
  auto root = open_root(root_text, gate);
  if (!root) return root.failure();
  auto parts = split_rel_path(rel);
  if (!parts || parts->empty()) return fail(kInvalidPath);
  struct stat st {};
  auto opened = open_inside(*root, rel, st);
  if (!opened) return opened.failure();
  if (!opened->has_value()) return Json(nullptr);
  if (!S_ISREG(st.st_mode)) return fail(kInvalidPath);
  if (static_cast<uint64_t>(st.st_size) > kMaxFileBytes) return fail(kFileTooLarge);

  // Reopened through the proved handle, so the bytes come from the very file that was checked.
  UniqueFd file(::open(proc_fd_path((*opened)->get()).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!file.valid()) return os_error(errno);
  std::string text;
  text.resize(kMaxFileBytes + 1);
  size_t got = 0;
  while (got < text.size()) {
    ssize_t n = ::read(file.get(), text.data() + got, text.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  if (got > kMaxFileBytes) return fail(kFileTooLarge);  // it grew after the size was read
  text.resize(got);
  if (!valid_utf8(text)) return fail(kNotUtf8);
  return Json(std::move(text));
}

Result<Json> create_file(const std::string& root_text, const std::string& rel,
                         const std::string& text, const RootGate& gate, CreateMode mode) {
  if (text.size() > kMaxFileBytes) return fail(kFileTooLarge);
  auto root = open_root(root_text, gate);
  if (!root) return root.failure();
  auto parts = split_rel_path(rel);
  if (!parts || parts->empty()) return fail(kInvalidPath);

  // Each folder on the way is entered through the handle of the one before, and proved to lie
  // inside the root once opened, so swapping a folder for a link cannot redirect the create.
  UniqueFd folder(::fcntl(root->fd.get(), F_DUPFD_CLOEXEC, 0));
  if (!folder.valid()) return os_error(errno);
  for (size_t i = 0; i + 1 < parts->size(); ++i) {
    const std::string& part = (*parts)[i];
    struct stat st {};
    if (::fstatat(folder.get(), part.c_str(), &st, 0) != 0) {
      // Another member creating the same folder at the same moment is no failure.
      if (::mkdirat(folder.get(), part.c_str(), 0777) != 0 && errno != EEXIST) {
        return os_error(errno);
      }
    }
    UniqueFd next(::openat(folder.get(), part.c_str(), O_PATH | O_CLOEXEC));
    if (!next.valid()) return fail(kInvalidPath);
    auto where = real_path(next.get());
    if (!where || !path_within(*where, root->canonical)) return fail(kInvalidPath);
    if (::fstat(next.get(), &st) != 0 || !S_ISDIR(st.st_mode)) return fail(kInvalidPath);
    folder = std::move(next);
  }

  const std::string& name = parts->back();
  struct stat existing {};
  // Cheap early answer; the guarantee is the link or the exclusive open below.
  if (::fstatat(folder.get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    return fail(kFileExists);
  }
  if (mode == CreateMode::Unnamed) {
    if (auto created = create_unnamed(folder.get(), name, text)) return std::move(*created);
  }
  return create_exclusive(folder.get(), name, text);
}

}  // namespace kavrin::team_files
