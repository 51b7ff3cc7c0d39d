#pragma once

#include "lib/commands.h"

namespace kavrin::team_files {

// Registers the team_files commands with the dispatcher.
void register_commands(CommandTable& table);

}  // namespace kavrin::team_files
