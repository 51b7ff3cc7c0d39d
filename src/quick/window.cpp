#include "quick/window.h"

#include "build_config.h"
#include "quick/state.h"

namespace kavrin::quick {

Status build_quick_window(App& app) {
  if (app.windows().exists("quick")) return ok_status();
  WindowDefinition quick;
  quick.label = "quick";
  quick.url = "index.html#quick";
  quick.title = build::kProductName;
  quick.width = 600;
  quick.height = 460;
  quick.visible = false;
  quick.resizable = false;
  quick.decorations = false;
  quick.always_on_top = true;
  return app.windows().create(quick);
}

void on_window_event(App& app, std::string_view label, WindowEvent& event) {
  if (label == "quick" && event.kind == WindowEvent::Kind::Focused && !event.focused) {
    app.windows().hide("quick");
    return;
  }
  if (label == "main" && event.kind == WindowEvent::Kind::CloseRequested) {
    auto state = app.state<QuickState>();
    if (state && state->background.load()) {
      app.windows().hide("main");
      event.prevent_close = true;
    }
  }
}

}  // namespace kavrin::quick
