#pragma once

#include "dispatch/command_table.h"

namespace kavrin::ai {

// Registers the ai commands with the dispatcher.
void register_commands(CommandTable& table);

}  // namespace kavrin::ai
