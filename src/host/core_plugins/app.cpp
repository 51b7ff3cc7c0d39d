#include "host/app.h"

#include "host/core_plugins/core_plugins.h"

namespace kavrin::plugins {
namespace {

class AppPlugin : public Plugin {
 public:
  std::string_view name() const override { return "app"; }

  bool handle(App& app, const std::string& operation, Invocation& call) override {
    const AppContext& context = app.context();
    if (operation == "version") {
      call.reply->resolve(context.version);
    } else if (operation == "name") {
      call.reply->resolve(context.product_name);
    } else if (operation == "identifier") {
      call.reply->resolve(context.identifier);
    } else {
      return false;
    }
    return true;
  }
};

}  // namespace

std::unique_ptr<Plugin> make_app_plugin() {
  return std::make_unique<AppPlugin>();
}

}  // namespace kavrin::plugins
