#pragma once

#include "dispatch/command_table.h"

namespace kavrin::keychain {

// Registers the keychain commands with the dispatcher.
void register_commands(CommandTable& table);

}  // namespace kavrin::keychain
