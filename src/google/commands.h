#pragma once

#include "dispatch/command_table.h"

namespace kavrin::google {

// Registers the google commands with the dispatcher.
void register_commands(CommandTable& table);

}  // namespace kavrin::google
