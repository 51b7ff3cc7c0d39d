#pragma once

#include <string>
#include <vector>

namespace kavrin {

// Constructs the application host and runs it; the process ends inside. args: the command line
// after the program name ("--automation" when the end-to-end driver starts a test build).
[[noreturn]] void run(const std::vector<std::string>& args);

}  // namespace kavrin
