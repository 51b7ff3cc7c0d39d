#include "app_context/app_context.h"

#include <cstdlib>

#include "app_context/embedded.h"
#include "app_context/icons.h"
#include "build_config.h"

namespace kavrin {
namespace {

// Every plugin operation the page may call; anything else is refused. Each has a handler in its
// plugin's table (the host checks at start), though some only answer that they are not
// supported.
constexpr const char* kAllowedOperations[] = {
    // The host's read-only set: application, events, window queries.
    "plugin:app|version",
    "plugin:app|name",
    "plugin:app|identifier",
    "plugin:app|bundle_type",
    "plugin:app|host_version",
    "plugin:app|register_listener",
    "plugin:app|remove_listener",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:window|get_all_windows",
    "plugin:window|inner_size",
    "plugin:window|outer_size",
    "plugin:window|inner_position",
    "plugin:window|outer_position",
    "plugin:window|current_monitor",
    "plugin:window|primary_monitor",
    "plugin:window|available_monitors",
    "plugin:window|is_fullscreen",
    "plugin:window|is_minimized",
    "plugin:window|is_maximized",
    "plugin:window|is_focused",
    "plugin:window|is_decorated",
    "plugin:window|is_resizable",
    "plugin:window|is_maximizable",
    "plugin:window|is_minimizable",
    "plugin:window|is_closable",
    "plugin:window|is_visible",
    "plugin:window|is_enabled",
    "plugin:window|title",
    "plugin:window|theme",
    "plugin:window|scale_factor",
    "plugin:window|internal_toggle_maximize",
    // Window, in addition.
    "plugin:window|set_theme",
    "plugin:window|destroy",
    // Dialogs.
    "plugin:dialog|message",
    "plugin:dialog|open",
    "plugin:dialog|save",
    // Files picked in a dialog.
    "plugin:fs|exists",
    "plugin:fs|read_text_file",
    "plugin:fs|write_text_file",
    // HTTP under the allow-list.
    "plugin:http|fetch",
    "plugin:http|fetch_send",
    "plugin:http|fetch_read_body",
    "plugin:http|fetch_cancel",
    "plugin:http|fetch_cancel_body",
    // Opening.
    "plugin:opener|open_url",
    "plugin:opener|reveal_item_in_dir",
    // Process: restart only.
    "plugin:process|restart",
    // Store files.
    "plugin:store|load",
    "plugin:store|get_store",
    "plugin:store|set",
    "plugin:store|get",
    "plugin:store|has",
    "plugin:store|delete",
    "plugin:store|clear",
    "plugin:store|reset",
    "plugin:store|keys",
    "plugin:store|values",
    "plugin:store|entries",
    "plugin:store|length",
    "plugin:store|reload",
    "plugin:store|save",
    // Updater.
    "plugin:updater|check",
    "plugin:updater|download",
    "plugin:updater|install",
    "plugin:updater|download_and_install",
};

// A test build may point its updater at a local update site with its own signing key, so that
// the end-to-end tests can publish, sign and install updates; other builds ignore these.
std::string test_override(const char* name, std::string setting) {
  if constexpr (build::kTestBuild) {
    if (const char* value = std::getenv(name); value && *value) return value;
  }
  return setting;
}

}  // namespace

AppContext build_app_context() {
  AppContext context;
  context.product_name = build::kProductName;
  context.version = build::kVersion;
  context.identifier = build::kIdentifier;
  context.publisher = build::kPublisher;

  WindowDefinition main;
  main.label = "main";
  main.url = "index.html";
  main.title = build::kProductName;
  main.width = 1280;
  main.height = 800;
  main.min_width = 960;
  main.min_height = 520;
  context.windows.push_back(main);

  context.window_icons = embedded::window_icons();

  embedded::Table table = embedded::table();
  context.files = table.files;
  context.file_count = table.file_count;
  std::vector<std::string> hashes(table.script_hashes, table.script_hashes + table.hash_count);
  context.csp = kContentSecurityPolicy;
  context.csp_with_hashes = policy_with_hashes(context.csp, hashes);

  context.allowed_operations.insert(std::begin(kAllowedOperations), std::end(kAllowedOperations));
  context.capability_windows = {"main", "quick"};

  const std::string update_host = build::kUpdateHost;
  context.http_allow = {
      {"https", update_host, "/kv/version.json"},
      {"https", build::kGoogleTokenHost, ""},
      {"https", build::kGoogleApiHost, ""},
  };
  context.opener_schemes = {"mailto:", "tel:", "http://", "https://"};

  context.updater.endpoints = {
      test_override("KAVRIN_TEST_UPDATE_ENDPOINT", "https://" + update_host + "/kv/latest.json")};
  context.updater.pubkey = test_override("KAVRIN_TEST_UPDATE_PUBKEY", build::kUpdatePubkey);
  context.updater.install_mode = "passive";
  return context;
}

}  // namespace kavrin
