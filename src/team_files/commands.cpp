#include "team_files/commands.h"

namespace kavrin::team_files {

void register_commands(CommandTable& table) {
  // Not built yet: its command names answer "Command <name> not found" until they land.
}

}  // namespace kavrin::team_files
