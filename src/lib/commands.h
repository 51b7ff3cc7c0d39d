#pragma once

#include <memory>

#include "dispatch/command_table.h"
#include "quick/access.h"

namespace kavrin {

// Every area's commands in one table; quick access brings its desktop services along.
void register_application_commands(CommandTable& table,
                                   std::shared_ptr<quick::QuickAccess> quick_access);

}  // namespace kavrin
