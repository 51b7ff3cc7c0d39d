#include "quick/window.h"

#include "build_config.h"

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
  quick.skip_taskbar = true;
  quick.centred = true;
  return app.windows().create(quick);
}

}  // namespace kavrin::quick
