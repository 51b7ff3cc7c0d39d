#pragma once

#include <memory>

#include "dispatch/command_table.h"
#include "quick/access.h"

namespace kavrin::quick {

// Registers the quick commands with the dispatcher; they run on the main thread.
void register_commands(CommandTable& table, std::shared_ptr<QuickAccess> access);

}  // namespace kavrin::quick
