// Stand-ins for the plugins that are not built yet: each knows no operation, so every call
// to it fails like an operation that does not exist.
#include "host/plugins/plugins.h"

namespace kavrin::plugins {
namespace {

class PendingPlugin : public Plugin {
 public:
  explicit PendingPlugin(std::string_view name) : name_(name) {}
  std::string_view name() const override { return name_; }
  bool handle(App&, const std::string&, Invocation&) override { return false; }

 private:
  std::string_view name_;
};

}  // namespace

std::unique_ptr<Plugin> make_store_plugin() {
  return std::make_unique<PendingPlugin>("store");
}
std::unique_ptr<Plugin> make_dialog_plugin() {
  return std::make_unique<PendingPlugin>("dialog");
}
std::unique_ptr<Plugin> make_fs_plugin() {
  return std::make_unique<PendingPlugin>("fs");
}
std::unique_ptr<Plugin> make_persisted_scope_plugin() {
  return std::make_unique<PendingPlugin>("persisted-scope");
}
std::unique_ptr<Plugin> make_opener_plugin() {
  return std::make_unique<PendingPlugin>("opener");
}
std::unique_ptr<Plugin> make_http_plugin() {
  return std::make_unique<PendingPlugin>("http");
}
std::unique_ptr<Plugin> make_updater_plugin() {
  return std::make_unique<PendingPlugin>("updater");
}

}  // namespace kavrin::plugins
