#pragma once

#include <filesystem>
#include <string>

namespace kavrin {

// The application's data folder: $KAVRIN_DATA_DIR, else $XDG_DATA_HOME/<identifier>, else
// ~/.local/share/<identifier>. Empty when none can be resolved.
std::filesystem::path resolve_data_dir(const std::string& identifier);

}  // namespace kavrin
