#pragma once

#include "dispatch/command_table.h"

namespace kavrin::team_files {

// Registers the team_files commands with the dispatcher.
void register_commands(CommandTable& table);

}  // namespace kavrin::team_files
