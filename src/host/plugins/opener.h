#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "host/plugin.h"
#include "host/result.h"

namespace kavrin::plugins {

// How the opener reaches the desktop; main thread only.
struct Desktop {
  // Opens a URL with the system's handler for its scheme.
  std::function<Status(const std::string& url)> open_url;
  // Shows a file or folder selected in the file manager.
  std::function<Status(const std::filesystem::path& path)> reveal;
};

// The desktop of this session: GIO's default handlers and the file manager's D-Bus interface.
Desktop system_desktop();

std::unique_ptr<Plugin> make_opener_plugin(Desktop desktop);

// True for a URL of the four schemes the page may open ("mailto:", "tel:", "http://",
// "https://", in any letter case) without control characters or blanks.
bool openable_url(std::string_view url);

// The page script that sends link clicks meant for a new window to the system's handler.
std::string opener_page_script();

}  // namespace kavrin::plugins
