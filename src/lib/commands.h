#pragma once

#include "dispatch/command_table.h"

namespace kavrin {

// Every area's commands in one table.
void register_application_commands(CommandTable& table);

}  // namespace kavrin
