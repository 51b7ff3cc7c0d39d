#pragma once

#include "lib/commands.h"

namespace kavrin::ai {

// Registers the ai commands with the dispatcher.
void register_commands(CommandTable& table);

}  // namespace kavrin::ai
