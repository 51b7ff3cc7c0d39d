#include "host/plugins/plugins.h"

namespace kavrin::plugins {
namespace {

class GlobalShortcutPlugin : public Plugin {
 public:
  // Host side only: quick access registers its shortcut through the platform interface; the
  // page holds no permission for it.
  std::string_view name() const override { return "global-shortcut"; }
  bool handle(App&, const std::string&, Invocation&) override { return false; }
};

}  // namespace

std::unique_ptr<Plugin> make_global_shortcut_plugin() {
  return std::make_unique<GlobalShortcutPlugin>();
}

}  // namespace kavrin::plugins
