#pragma once

#include "lib/commands.h"

namespace kavrin::quick {

// Registers the quick commands with the dispatcher.
void register_commands(CommandTable& table);

}  // namespace kavrin::quick
