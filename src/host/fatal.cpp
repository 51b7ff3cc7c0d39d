/*
 * Reports a message and ends the process without clean-up.
 */
#include "host/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace kavrin {

void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  // _Exit runs no destructors or exit handlers and need not flush streams.
  std::fflush(stderr);
  std::_Exit(101);
}

}  // namespace kavrin
