/*
 * Builds a fresh set of the host's plugins on each call; the push_back order is the list's order,
 * which the header promises, so a new plugin needs the same place in both.
 */
#include "host/plugins/plugins.h"

namespace kavrin::plugins {

std::vector<std::unique_ptr<Plugin>> make_application_plugins() {
  std::vector<std::unique_ptr<Plugin>> plugins;
  plugins.push_back(make_store_plugin());
  plugins.push_back(make_dialog_plugin());
  plugins.push_back(make_fs_plugin());
  plugins.push_back(make_persisted_scope_plugin());
  plugins.push_back(make_opener_plugin());
  plugins.push_back(make_http_plugin());
  plugins.push_back(make_updater_plugin());
  plugins.push_back(make_process_plugin());
  plugins.push_back(make_global_shortcut_plugin());
  return plugins;
}

}  // namespace kavrin::plugins
