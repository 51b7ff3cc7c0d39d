#pragma once

#include "dispatch/command_table.h"

namespace kavrin::speech {

// Registers the speech commands with the dispatcher.
void register_commands(CommandTable& table);

}  // namespace kavrin::speech
