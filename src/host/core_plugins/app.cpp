/*
 * Serves the application's identity to the pages. Each supported operation reads one string of the
 * AppContext when it is called, and the other names are registered as unsupported.
 */
#include "host/app.h"

#include "host/core_plugins/core_plugins.h"

namespace kavrin::plugins {
namespace {

class AppPlugin : public Plugin {
 public:
  AppPlugin() {
    // Takes a pointer to a string member of AppContext and returns the handler that answers with
    // it, so one lambda serves all three operations.
    auto answer = [](std::string AppContext::*field) {
      return [field](App& app, Invocation& call) { call.reply->resolve(app.context().*field); };
    };
    operations_.add("version", answer(&AppContext::version))
        .add("name", answer(&AppContext::product_name))
        .add("identifier", answer(&AppContext::identifier))
        .unsupported("bundle_type")
        .unsupported("host_version")
        .unsupported("register_listener")
        .unsupported("remove_listener");
  }
  std::string_view name() const override { return "app"; }
  const OperationTable& operations() const override { return operations_; }

 private:
  OperationTable operations_;
};

}  // namespace

std::unique_ptr<Plugin> make_app_plugin() {
  return std::make_unique<AppPlugin>();
}

}  // namespace kavrin::plugins
