#include "quick/commands.h"

namespace kavrin::quick {

void register_commands(CommandTable& table) {
  // Not built yet: its command names answer "Command <name> not found" until they land.
}

}  // namespace kavrin::quick
