#include "host/app.h"
#include "host/core_plugins/core_plugins.h"
#include "host/plugin_args.h"

namespace kavrin::plugins {
namespace {

Json size_json(const std::optional<WindowSize>& size) {
  if (!size) return nullptr;
  return Json{{"width", size->width}, {"height", size->height}};
}

// Operates on the caller's own window.
class WindowPlugin : public Plugin {
 public:
  explicit WindowPlugin(HostWindows& windows) : windows_(windows) {}
  std::string_view name() const override { return "window"; }

  bool handle(App& app, const std::string& operation, Invocation& call) override {
    const std::string& label = call.window;
    auto& reply = *call.reply;
    if (operation == "destroy") {
      reply.resolve(nullptr);
      // After the reply, outside the message handler that is running for this window's view.
      app.main().post([&windows = windows_, label]() { windows.destroy(label); });
    } else if (operation == "set_theme") {
      const Json* args = args_of(call);
      const Json theme = args && args->contains("theme") ? (*args)["theme"] : Json();
      if (theme.is_null()) {
        windows_.set_theme(std::nullopt);
      } else if (theme == "light" || theme == "dark") {
        windows_.set_theme(theme.get<std::string>());
      } else {
        reply.reject(plugin_arg_error(call, "theme", "expected \"light\", \"dark\" or null"));
        return true;
      }
      reply.resolve(nullptr);
    } else if (operation == "theme") {
      auto theme = windows_.theme();
      reply.resolve(theme ? Json(*theme) : Json(nullptr));
    } else if (operation == "inner_size") {
      reply.resolve(size_json(windows_.inner_size(label)));
    } else if (operation == "outer_size") {
      reply.resolve(size_json(windows_.outer_size(label)));
    } else if (operation == "is_visible") {
      reply.resolve(windows_.visible(label));
    } else if (operation == "is_focused") {
      reply.resolve(windows_.focused(label));
    } else if (operation == "title") {
      reply.resolve(windows_.title(label));
    } else if (operation == "scale_factor") {
      reply.resolve(windows_.scale_factor(label));
    } else if (operation == "get_all_windows") {
      Json labels = Json::array();
      for (const auto& name : windows_.labels()) labels.push_back(name);
      reply.resolve(labels);
    } else {
      return false;
    }
    return true;
  }

 private:
  HostWindows& windows_;
};

}  // namespace

std::unique_ptr<Plugin> make_window_plugin(HostWindows& windows) {
  return std::make_unique<WindowPlugin>(windows);
}

}  // namespace kavrin::plugins
