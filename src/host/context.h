#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kavrin {

// One embedded web file: its path key ("/index.html") and its brotli-compressed bytes.
struct EmbeddedFile {
  std::string_view path;
  const std::uint8_t* data;
  std::size_t size;
};

struct WindowDefinition {
  std::string label;
  std::string url;
  std::string title;
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
  bool visible = true;
  bool resizable = true;
  bool decorations = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool centred = false;
};

// One entry of the HTTP allow-list: an https URL pattern, exact or with any path.
struct HttpScopeEntry {
  std::string scheme;  // "https"
  std::string host;
  std::string path;  // exact path, or empty for any path
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;  // base64 of the minisign public-key text
  std::string install_mode;
};

// The configuration fixed when the application is built (identity, windows, policy,
// capability, scopes, updater settings, embedded files). Built once, read-only afterwards.
struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string publisher;
  std::vector<WindowDefinition> windows;
  std::string csp;              // the policy as specified
  std::string csp_with_hashes;  // the policy with the embedded scripts' hashes in script-src
  std::set<std::string> allowed_operations;  // "plugin:<name>|<op>"
  std::set<std::string> capability_windows;  // "main", "quick"
  std::vector<HttpScopeEntry> http_allow;
  std::vector<std::string> opener_schemes;  // "mailto:", "tel:", "http://", "https://"
  UpdaterSettings updater;
  std::vector<std::string_view> window_icons;  // PNG files of the icon of every window
  const EmbeddedFile* files = nullptr;
  std::size_t file_count = 0;

  const EmbeddedFile* find_file(std::string_view path) const;
  bool operation_allowed(std::string_view operation) const;
  bool http_allowed(std::string_view url) const;
};

// The policy with each hash ("'sha256-...'") appended to its script-src directive.
std::string policy_with_hashes(std::string_view policy, const std::vector<std::string>& hashes);

}  // namespace kavrin
