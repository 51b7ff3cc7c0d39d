#include "keychain/commands.h"

namespace kavrin::keychain {

void register_commands(CommandTable& table) {
  // Not built yet: its command names answer "Command <name> not found" until they land.
}

}  // namespace kavrin::keychain
