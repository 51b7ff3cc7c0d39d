#pragma once

#include <filesystem>
#include <string_view>

#include "host/result.h"

namespace kavrin::plugins {

// The path a file operation names: an absolute path or a "file://" URL (percent-decoded).
// Relative paths are refused, so nothing depends on the working folder.
Result<std::filesystem::path> page_path(std::string_view text);

}  // namespace kavrin::plugins
