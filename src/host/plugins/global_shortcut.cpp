#include "host/plugins/plugins.h"

namespace kavrin::plugins {
namespace {

class GlobalShortcutPlugin : public Plugin {
 public:
  // Host side only: quick access registers its shortcut through the platform interface; the
  // page holds no permission for it.
  std::string_view name() const override { return "global-shortcut"; }
  // No operations.
  const OperationTable& operations() const override { return operations_; }

 private:
  OperationTable operations_;
};

}  // namespace

std::unique_ptr<Plugin> make_global_shortcut_plugin() {
  return std::make_unique<GlobalShortcutPlugin>();
}

}  // namespace kavrin::plugins
