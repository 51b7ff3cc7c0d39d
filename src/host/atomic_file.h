#pragma once

#include <filesystem>
#include <string_view>

#include "host/result.h"

namespace kavrin {

// Replaces path with content only once the new content is complete on disk: writes a
// temporary file beside it, flushes it, renames it over the old file and flushes the folder.
// The old file stays as it was when anything fails. The error is the system's text.
Status write_file_atomically(const std::filesystem::path& path, std::string_view content);

}  // namespace kavrin
