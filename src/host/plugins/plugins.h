#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "host/plugin.h"

namespace kavrin::plugins {

// The host's plugins, registered in this order by the host construction.
std::unique_ptr<Plugin> make_store_plugin();            // "store": JSON store files
std::unique_ptr<Plugin> make_dialog_plugin();           // "dialog": message boxes, file dialogs
std::unique_ptr<Plugin> make_fs_plugin();               // "fs": files picked in a dialog
std::unique_ptr<Plugin> make_persisted_scope_plugin();  // "persisted-scope": keeps the grants
std::unique_ptr<Plugin> make_opener_plugin();           // "opener": URLs and folders
std::unique_ptr<Plugin> make_http_plugin();             // "http": requests under the allow-list
std::unique_ptr<Plugin> make_updater_plugin();          // "updater": check, download, install
std::unique_ptr<Plugin> make_process_plugin();          // "process": restart
std::unique_ptr<Plugin> make_global_shortcut_plugin();  // "global-shortcut": host side only

// The nine above, in that order.
std::vector<std::unique_ptr<Plugin>> make_application_plugins();

// The file that a restart runs: the executable at the path this process was started from, given
// as the text of /proc/self/exe. An update replaces that file, and the link then names it with
// " (deleted)" appended; the new file at the path is run, not the old image. Without a file at
// the path, the running image itself.
std::filesystem::path restart_executable(const std::string& running);

}  // namespace kavrin::plugins
