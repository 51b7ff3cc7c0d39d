#pragma once

#include <string_view>

#include "host/app.h"
#include "host/result.h"
#include "host/windows.h"

namespace kavrin::quick {

// The set-up hook: creates the hidden window "quick" on the page's quick view unless a window
// of that label exists. Main thread.
Status build_quick_window(App& app);

// The window-event handler: "quick" hides when it loses the focus; a close request on "main"
// while background mode is on hides "main" instead. Main thread.
void on_window_event(App& app, std::string_view label, WindowEvent& event);

}  // namespace kavrin::quick
