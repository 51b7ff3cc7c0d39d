/*
 * Picks the data folder from the environment, where an empty variable counts as unset.
 */
#include "host/data_dir.h"

#include <cstdlib>

namespace kavrin {

std::filesystem::path resolve_data_dir(const std::string& identifier) {
  auto env = [](const char* name) -> std::string {
    const char* value = std::getenv(name);
    return value ? value : "";
  };
  // This override is used as it stands, without the identifier appended.
  if (std::string dir = env("KAVRIN_DATA_DIR"); !dir.empty()) return dir;
  // A relative value such as "data" is passed over, and HOME decides.
  if (std::string dir = env("XDG_DATA_HOME"); !dir.empty() && dir[0] == '/') {
    return std::filesystem::path(dir) / identifier;
  }
  if (std::string home = env("HOME"); !home.empty()) {
    return std::filesystem::path(home) / ".local" / "share" / identifier;
  }
  return {};
}

}  // namespace kavrin
