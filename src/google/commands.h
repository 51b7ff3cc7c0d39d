#pragma once

#include "lib/commands.h"

namespace kavrin::google {

// Registers the google commands with the dispatcher.
void register_commands(CommandTable& table);

}  // namespace kavrin::google
