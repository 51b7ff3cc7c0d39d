#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace kavrin::platform {

// Bytes that an ordinary user can still write on the volume holding folder; nothing when
// the volume cannot be asked.
std::optional<std::uint64_t> available_bytes(const std::filesystem::path& folder);

}  // namespace kavrin::platform
