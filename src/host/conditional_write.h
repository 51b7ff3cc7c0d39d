#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/held_folder.h"
#include "host/result.h"

namespace kavrin {

// Replaces the file name in folder with content (as HeldFolder::replace does) only while the
// file still holds expected, or while there is no file when expected is empty; true when it
// wrote, false when the file had changed and nothing was written. Writers on this machine take
// turns through a lock on the folder, so two of them that read the same file can never both
// replace it. Where the file system offers no such lock, the check still runs, without the lock.
Result<bool> replace_file_if_unchanged(const HeldFolder& folder, const std::string& name,
                                       std::optional<std::string_view> expected,
                                       std::string_view content);

}  // namespace kavrin
