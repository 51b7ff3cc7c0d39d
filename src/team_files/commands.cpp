/*
 * Binds three team-folder commands to the dispatcher. A handler reads its string arguments in a
 * fixed order, root, then rel, then text for a creation, and returns the first failure before any
 * folder is opened. Otherwise it hands them on, with a gate made from the app's file scope, to the
 * function that does the work.
 */
#include "team_files/commands.h"

#include "dispatch/arguments.h"
#include "team_files/team_folder.h"

namespace kavrin::team_files {
namespace {

// Only folders the user picked in a dialog (the file-access scope) may serve as team roots.
RootGate scope_of(CommandCall& call) {
  // The gate holds this bare pointer, so it must not outlive the app's scope; the handlers use it
  // within one call.
  FileScope* scope = &call.app.file_scope();
  return [scope](const std::filesystem::path& root) { return scope->allows(root); };
}

}  // namespace

void register_commands(CommandTable& table) {
  table.add("team_dir_list", [](CommandCall& call) -> Result<Json> {
    auto root = read_string(call, "root");
    if (!root) return root.failure();
    auto rel = read_string(call, "rel");
    if (!rel) return rel.failure();
    return list_dir(*root, *rel, scope_of(call));
  });
  table.add("team_file_read", [](CommandCall& call) -> Result<Json> {
    auto root = read_string(call, "root");
    if (!root) return root.failure();
    auto rel = read_string(call, "rel");
    if (!rel) return rel.failure();
    return read_file(*root, *rel, scope_of(call));
  });
  table.add("team_file_create", [](CommandCall& call) -> Result<Json> {
    auto root = read_string(call, "root");
    if (!root) return root.failure();
    auto rel = read_string(call, "rel");
    if (!rel) return rel.failure();
    auto text = read_string(call, "text");
    if (!text) return text.failure();
    return create_file(*root, *rel, *text, scope_of(call));
  });
}

}  // namespace kavrin::team_files
