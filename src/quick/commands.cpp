#include "quick/commands.h"

namespace kavrin::quick {

void register_commands(CommandTable& table, std::shared_ptr<QuickAccess> access) {
  table.add("quick_configure", [access](CommandCall& call) -> Result<Json> {
    auto shortcut = read_optional_string(call, "shortcut");
    if (!shortcut) return shortcut.failure();
    auto background = read_bool(call, "background");
    if (!background) return background.failure();
    auto autopaste = read_bool(call, "autopaste");
    if (!autopaste) return autopaste.failure();
    auto labels = read_labels(call);
    if (!labels) return labels.failure();
    return access->configure(call.app, *shortcut, *background, *autopaste, *labels);
  });
  table.add("quick_hide", [access](CommandCall& call) -> Result<Json> {
    auto paste = read_bool(call, "paste");
    if (!paste) return paste.failure();
    access->hide(call.app, *paste);
    return Json(nullptr);
  });
  table.add("quick_open_main", [access](CommandCall& call) -> Result<Json> {
    access->open_main_from_quick(call.app);
    return Json(nullptr);
  });
  table.add("quick_paste_supported",
            [access](CommandCall&) -> Result<Json> { return Json(access->paste_supported()); });
}

}  // namespace kavrin::quick
