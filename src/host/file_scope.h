#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/held_folder.h"
#include "host/result.h"

namespace kavrin {

// The paths the page may read and write: only what the user picked in a dialog. A picked
// file covers itself; a picked folder covers everything below it, except the fenced folder
// (the data folder, whose files the page reaches only through the store plugin) and all that
// is in it. Grants are kept across runs in a state file (".persisted-scope" in the data
// folder). Thread-safe.
class FileScope {
 public:
  // state_file empty: grants are not persisted (tests). fenced empty: nothing is fenced.
  explicit FileScope(std::filesystem::path state_file, std::filesystem::path fenced = {});

  // Reads the persisted grants; a missing file is an empty scope, an unreadable one is
  // ignored and left as it is.
  void load();

  // Adds a picked path and persists the scope. folder: the grant covers the folder's contents.
  void allow(const std::filesystem::path& path, bool folder);

  // True when path, resolved to its canonical form (symbolic links and ".." resolved; for a
  // path that does not exist yet, its nearest existing parent), lies in a grant. The check is
  // by whole path components, never by string prefix.
  bool allows(const std::filesystem::path& path) const;

  // Where a path the scope allows lies: the folder of the grant that covers it (a picked
  // folder, or the folder of a picked file), held open and proved to be where it was picked,
  // and the names from there to the path. Nothing entered from that folder may be the fenced
  // one. Fails with the system's error number (EACCES outside the scope).
  struct Located {
    HeldFolder folder;
    std::vector<std::string> names;
  };
  Result<Located> locate(const std::filesystem::path& path) const;

 private:
  struct Grant {
    std::filesystem::path path;  // canonical
    bool folder;
  };
  void save_locked() const;

  // The grant's folder that covers canonical; empty for none.
  std::filesystem::path covering_folder(const std::filesystem::path& canonical) const;

  std::filesystem::path state_file_;
  std::filesystem::path fenced_;  // canonical
  std::optional<FileIdentity> fence_;
  mutable std::mutex mutex_;
  std::vector<Grant> grants_;
};

// Canonical form of a path that may not exist yet: the canonical path of its nearest existing
// ancestor with the remaining components appended ("." and ".." resolved lexically after it).
std::filesystem::path canonical_for_check(const std::filesystem::path& path);

// True when child equals parent or lies below it, compared by path components.
bool path_within(const std::filesystem::path& child, const std::filesystem::path& parent);

}  // namespace kavrin
