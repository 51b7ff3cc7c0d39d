#pragma once

#include "lib/commands.h"

namespace kavrin::speech {

// Registers the speech commands with the dispatcher.
void register_commands(CommandTable& table);

}  // namespace kavrin::speech
