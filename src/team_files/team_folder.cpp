#include "team_files/team_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>

#include "host/file_io.h"
#include "host/file_scope.h"
#include "host/held_folder.h"

namespace kavrin::team_files {
namespace fs = std::filesystem;
namespace {

// The team folder held open, and the names from it to what rel names. The path is first
// resolved as the system does (so links inside the root lead where they point) and must stay
// inside the root; it is then reached one name at a time from the root's handle without
// following links, so a link that appears meanwhile stops the operation instead of leading out.
struct Target {
  HeldFolder root;
  std::vector<std::string> names;
};

Result<Target> locate(const std::string& root, const std::string& rel, const RootGate& gate) {
  // The system would stop at a NUL and open some other, shorter path.
  if (root.find('\0') != std::string::npos || root.empty()) return fail(kFolderNotFound);
  std::error_code ec;
  fs::path canonical = fs::canonical(root, ec);
  // A root outside the scope reads like a missing one, so it reveals nothing of the disk.
  if (ec || !gate(canonical)) return fail(kFolderNotFound);
  auto held = HeldFolder::open(canonical);
  if (!held) {
    return fail(error_number(held.error()) == ENOTDIR ? kNotAFolder : kFolderNotFound);
  }
  if (held->real_path() != canonical) return fail(kFolderNotFound);  // moved meanwhile
  if (!split_rel_path(rel)) return fail(kInvalidPath);
  fs::path target = rel.empty() ? canonical : canonical_for_check(canonical / rel);
  if (target.empty() || !path_within(target, canonical) || !gate(target)) {
    return fail(kInvalidPath);
  }
  return Target{std::move(*held), names_below(canonical, target)};
}

// The folder that holds the last name; nothing when a folder on the way is missing (or is no
// folder any more).
std::optional<HeldFolder> parent_of(const Target& target) {
  std::vector<std::string> folders(target.names.begin(), target.names.end() - 1);
  auto parent = target.root.walk(folders);
  if (!parent) return std::nullopt;
  return std::move(*parent);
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
  auto target = locate(root_text, rel, gate);
  if (!target) return target.failure();
  std::optional<HeldFolder> folder;
  if (target->names.empty()) {
    auto copy = target->root.walk({});
    if (!copy) return os_error(error_number(copy.error()));
    folder = std::move(*copy);
  } else {
    auto parent = parent_of(*target);
    if (!parent) return Json::array();
    const std::string& name = target->names.back();
    auto found = parent->entry(name);
    if (!found) return Json::array();
    if (!S_ISDIR(found->st_mode)) return fail(kInvalidPath);
    auto entered = parent->enter(name);
    if (!entered) return fail(kInvalidPath);
    folder = std::move(*entered);
  }
  auto names = folder->names();
  if (!names) return os_error(error_number(names.error()));
  // The part rule admits ASCII only, so a name that is not valid Unicode never passes.
  Json listed = Json::array();
  for (const auto& name : *names) {
    if (valid_path_part(name)) listed.push_back(name);
  }
  return listed;
}

Result<Json> read_file(const std::string& root_text, const std::string& rel, const RootGate& gate) {
  auto target = locate(root_text, rel, gate);
  if (!target) return target.failure();
  if (target->names.empty()) return fail(kInvalidPath);
  auto parent = parent_of(*target);
  if (!parent) return Json(nullptr);
  auto file = parent->open_regular(target->names.back());
  if (!file) {
    return error_number(file.error()) == ENOENT ? Result<Json>(Json(nullptr))
                                                : Result<Json>(fail(kInvalidPath));
  }
  struct stat st {};
  if (::fstat(file->get(), &st) != 0) return os_error(errno);
  if (static_cast<uint64_t>(st.st_size) > kMaxFileBytes) return fail(kFileTooLarge);
  std::string text;
  text.resize(kMaxFileBytes + 1);
  size_t got = 0;
  while (got < text.size()) {
    ssize_t n = ::read(file->get(), text.data() + got, text.size() - got);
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
  auto target = locate(root_text, rel, gate);
  if (!target) return target.failure();
  if (target->names.empty()) return fail(kInvalidPath);
  // Folders on the way are made as needed; a link or a file in the place of one stops it.
  std::vector<std::string> folders(target->names.begin(), target->names.end() - 1);
  auto folder = target->root.walk(folders, true);
  if (!folder) {
    int code = error_number(folder.error());
    if (code == ELOOP || code == ENOTDIR || code == EXDEV) return fail(kInvalidPath);
    return os_error(code);
  }
  auto created = folder->create(target->names.back(), text, mode == CreateMode::Unnamed);
  if (!created) {
    int code = error_number(created.error());
    return code == EEXIST ? fail(kFileExists) : os_error(code);
  }
  return Json(nullptr);
}

}  // namespace kavrin::team_files
