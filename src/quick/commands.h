#pragma once

#include "dispatch/command_table.h"

namespace kavrin::quick {

// Registers the quick commands with the dispatcher.
void register_commands(CommandTable& table);

}  // namespace kavrin::quick
