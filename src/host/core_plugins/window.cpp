/*
 * Answers a page's questions about windows and carries out its requests to destroy its window or
 * set the theme. Window operations take their label from call.window, never from the arguments, so
 * a page acts on the window it calls from. Queries share one wrapper that reads from HostWindows
 * and replies at once. Destroying is the exception to immediate work: it replies first and leaves
 * the rest to the main queue.
 */
#include "host/app.h"
#include "host/core_plugins/core_plugins.h"
#include "host/plugin_args.h"

namespace kavrin::plugins {
namespace {

// A size that HostWindows cannot give reaches the page as null; otherwise as {"width": 800,
// "height": 600}.
Json size_json(const std::optional<WindowSize>& size) {
  if (!size) return nullptr;
  return Json{{"width", size->width}, {"height", size->height}};
}

// Operates on the caller's own window.
class WindowPlugin : public Plugin {
 public:
  explicit WindowPlugin(HostWindows& windows) : windows_(windows) {
    // A query of the caller's window, answered at once.
    auto query = [this](Json (*read)(HostWindows&, const std::string& label)) {
      // read is a plain function pointer, so the lambdas given to query must capture nothing; what
      // they need comes in as parameters.
      return [this, read](App&, Invocation& call) {
        call.reply->resolve(read(windows_, call.window));
      };
    };
    operations_
        .add("destroy",
             [this](App& app, Invocation& call) {
               // The reply has to go out first, because the page that waits for it goes away with
               // the window. The posted task takes its own copy of the label, since it runs after
               // this handler has returned, and a reference to HostWindows, which must outlive the
               // queued task.
               call.reply->resolve(nullptr);
               // After the reply, outside the message handler running for this window's view.
               app.main().post(
                   [&windows = windows_, label = call.window]() { windows.destroy(label); });
             })
        .add("set_theme", [this](App&, Invocation& call) { set_theme(call); })
        .add("theme", query([](HostWindows& w, const std::string&) {
               // The theme is asked for without a label: it is not a property of the calling
               // window. No theme is answered as null.
               auto theme = w.theme();
               return theme ? Json(*theme) : Json(nullptr);
             }))
        .add("inner_size", query([](HostWindows& w, const std::string& label) {
               return size_json(w.inner_size(label));
             }))
        .add("outer_size", query([](HostWindows& w, const std::string& label) {
               return size_json(w.outer_size(label));
             }))
        .add("is_visible",
             query([](HostWindows& w, const std::string& label) { return Json(w.visible(label)); }))
        .add("is_focused",
             query([](HostWindows& w, const std::string& label) { return Json(w.focused(label)); }))
        .add("title",
             query([](HostWindows& w, const std::string& label) { return Json(w.title(label)); }))
        .add("scale_factor", query([](HostWindows& w, const std::string& label) {
               return Json(w.scale_factor(label));
             }))
        .add("get_all_windows", query([](HostWindows& w, const std::string&) {
               // Starts as an array so that a host without windows answers [] and not null.
               Json labels = Json::array();
               for (const auto& name : w.labels()) labels.push_back(name);
               return labels;
             }));
    // Names registered here are known to the table but have no handler.
    for (const char* name :
         {"inner_position", "outer_position", "current_monitor", "primary_monitor",
          "available_monitors", "is_fullscreen", "is_minimized", "is_maximized", "is_decorated",
          "is_resizable", "is_maximizable", "is_minimizable", "is_closable", "is_enabled",
          "internal_toggle_maximize"}) {
      operations_.unsupported(name);
    }
  }
  std::string_view name() const override { return "window"; }
  const OperationTable& operations() const override { return operations_; }

 private:
  void set_theme(Invocation& call) {
    const Json& args = object_args(call);
    // A missing theme counts the same as an explicit null.
    const Json theme = args.contains("theme") ? args["theme"] : Json();
    if (theme.is_null()) {
      // No value clears the page's choice of light or dark.
      windows_.set_theme(std::nullopt);
    } else if (theme == "light" || theme == "dark") {
      windows_.set_theme(theme.get<std::string>());
    } else {
      // The comparison is exact, so "Dark" ends here, as does a number. Nothing has been changed
      // at this point.
      return call.reply->reject(
          plugin_arg_error(call, "theme", "expected \"light\", \"dark\" or null"));
    }
    call.reply->resolve(nullptr);
  }

  HostWindows& windows_;
  OperationTable operations_;
};

}  // namespace

std::unique_ptr<Plugin> make_window_plugin(HostWindows& windows) {
  return std::make_unique<WindowPlugin>(windows);
}

}  // namespace kavrin::plugins
