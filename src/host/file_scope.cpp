/*
 * Decides which paths the page may touch, from a list of grants kept in memory and mirrored to a
 * state file. Every question first resolves the path with canonical_for_check and then asks
 * covering_folder, which applies the fence before the grants. allows stops there, while locate
 * goes on to open the grant's folder and confirm where it really is. The mutex guards the grants
 * alone; the state file's path and the fence are set in the constructor and not changed
 * afterwards.
 */
#include "host/file_scope.h"

#include <cerrno>

#include "host/atomic_file.h"
#include "host/file_io.h"
#include "host/json.h"

namespace kavrin {
namespace fs = std::filesystem;

fs::path canonical_for_check(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) return {};
  // No lexical clean-up before resolving: "link/.." must go where the system takes it.
  fs::path existing = absolute;
  fs::path rest;
  // Climbs until an ancestor resolves, gathering the names passed on the way. With only /tmp
  // existing, /tmp/new/a.txt collects "a.txt", then "new/a.txt", and gives /tmp/new/a.txt.
  while (!existing.empty()) {
    fs::path resolved = fs::canonical(existing, ec);
    if (!ec) return rest.empty() ? resolved : (resolved / rest).lexically_normal();
    if (existing == existing.root_path()) break;
    rest = rest.empty() ? existing.filename() : existing.filename() / rest;
    existing = existing.parent_path();
  }
  return {};
}

bool path_within(const fs::path& child, const fs::path& parent) {
  auto c = child.begin();
  // Walks both paths in step: /a/bc is not within /a/b, as "bc" differs from "b", and /a is not
  // either, as it ends first.
  for (auto p = parent.begin(); p != parent.end(); ++p, ++c) {
    if (p->empty()) continue;  // trailing separator
    if (c == child.end() || *c != *p) return false;
  }
  return true;
}

FileScope::FileScope(fs::path state_file, fs::path fenced) : state_file_(std::move(state_file)) {
  if (fenced.empty()) return;
  // The fence is held in two forms: the path for covering_folder to compare, the identity for
  // locate to hand to HeldFolder::open.
  fenced_ = canonical_for_check(fenced);
  fence_ = identity_of(fenced_);
}

void FileScope::load() {
  if (state_file_.empty()) return;
  auto text = read_whole_file(state_file_);
  if (!text) return;
  Json data = parse_json(*text);
  if (!data.is_object() || !data["grants"].is_array()) return;
  std::lock_guard lock(mutex_);
  for (const auto& entry : data["grants"]) {
    if (!entry.is_object() || !entry.contains("path") || !entry["path"].is_string()) continue;
    // A hand-edited "folder" of another type must not throw at start: it counts as false.
    bool folder =
        entry.contains("folder") && entry["folder"].is_boolean() && entry["folder"].get<bool>();
    // Stored paths are taken as they were saved, without resolving them again.
    grants_.push_back({fs::path(entry["path"].get<std::string>()), folder});
  }
}

void FileScope::allow(const fs::path& path, bool folder) {
  fs::path canonical = canonical_for_check(path);
  if (canonical.empty()) return;
  std::lock_guard lock(mutex_);
  for (const auto& grant : grants_) {
    // A file grant and a folder grant for one path are different entries; only an exact repeat is
    // dropped, which also spares the write.
    if (grant.path == canonical && grant.folder == folder) return;
  }
  grants_.push_back({canonical, folder});
  // Saved with the mutex still held, so that two calls cannot write their lists in the wrong
  // order.
  save_locked();
}

bool FileScope::allows(const fs::path& path) const {
  return !covering_folder(canonical_for_check(path)).empty();
}

fs::path FileScope::covering_folder(const fs::path& canonical) const {
  if (canonical.empty()) return {};
  // The fence wins over any grant, even one for a folder above it. An unset fence must be skipped,
  // since path_within holds for an empty parent.
  if (!fenced_.empty() && path_within(canonical, fenced_)) return {};
  std::lock_guard lock(mutex_);
  for (const auto& grant : grants_) {
    // The first match in the order of granting decides: with /a granted before /a/b, the path
    // /a/b/c gives /a. A file grant for /a/x.txt matches that path alone and gives /a.
    if (grant.folder ? path_within(canonical, grant.path) : canonical == grant.path) {
      return grant.folder ? grant.path : grant.path.parent_path();
    }
  }
  return {};
}

Result<FileScope::Located> FileScope::locate(const fs::path& path) const {
  fs::path canonical = canonical_for_check(path);
  fs::path folder = covering_folder(canonical);
  if (folder.empty()) return errno_failure(EACCES);
  auto held = HeldFolder::open(folder, fence_);
  if (!held) return held.failure();
  // Its own path may lead elsewhere by now; only the folder that was picked will do.
  if (held->real_path() != folder) return errno_failure(EXDEV);
  // The held folder is moved out to the caller, along with the names that lead on from it.
  return Located{std::move(*held), names_below(folder, canonical)};
}

void FileScope::save_locked() const {
  // Expects the caller to hold the mutex; taking it here would deadlock with allow.
  if (state_file_.empty()) return;
  Json grants = Json::array();
  for (const auto& grant : grants_) {
    grants.push_back(Json{{"path", grant.path.string()}, {"folder", grant.folder}});
  }
  Json data{{"grants", grants}};
  // A failing write keeps the grants for this run only.
  (void)write_file_atomically(state_file_, dump_json(data, 2) + "\n");
}

}  // namespace kavrin
