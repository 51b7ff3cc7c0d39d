#pragma once

#include <filesystem>
#include <string>

#include "host/result.h"

namespace kavrin::platform {

// The SHA-256 of a file, read in pieces of 4 MiB, as 64 lower-case hexadecimal digits; the
// system's error text when it cannot be opened or read.
Result<std::string> file_sha256(const std::filesystem::path& path);

}  // namespace kavrin::platform
