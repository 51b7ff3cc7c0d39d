#include "lib/commands.h"

#include "ai/commands.h"
#include "google/commands.h"
#include "keychain/commands.h"
#include "quick/commands.h"
#include "speech/commands.h"
#include "team_files/commands.h"

namespace kavrin {

void register_application_commands(CommandTable& table,
                                   std::shared_ptr<quick::QuickAccess> quick_access) {
  keychain::register_commands(table);
  ai::register_commands(table);
  speech::register_commands(table);
  quick::register_commands(table, std::move(quick_access));
  team_files::register_commands(table);
  google::register_commands(table);
}

}  // namespace kavrin
