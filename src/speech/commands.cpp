#include "speech/commands.h"

namespace kavrin::speech {

void register_commands(CommandTable& table) {
  // Not built yet: its command names answer "Command <name> not found" until they land.
}

}  // namespace kavrin::speech
