#pragma once

#include <string>

namespace kavrin {

// Ends the process at once with exit code 101 after writing the message to stderr, the way
// an unrecoverable start-up failure ends.
[[noreturn]] void fatal(const std::string& message);

}  // namespace kavrin
