#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "host/result.h"

namespace kavrin {

// Replaces path with content only once the new content is complete on disk: the content goes
// into an unnamed file in the same folder, which is flushed, given a name and renamed over the
// old file; then the folder is flushed. The old file stays as it was when anything fails, and
// a process killed while writing leaves no partial file behind. The replacement keeps the
// permissions of the file it replaces, plus add_mode; a new file gets new_mode (less the
// umask). A path that is a symbolic link has the file it leads to replaced, in that file's
// folder; the link stays. The error is the system's text.
Status write_file_atomically(const std::filesystem::path& path, std::string_view content,
                             mode_t new_mode = 0644, mode_t add_mode = 0);

}  // namespace kavrin
