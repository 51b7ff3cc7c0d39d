#pragma once

#include "host/app.h"
#include "host/result.h"

namespace kavrin::quick {

// The set-up hook: creates the hidden window "quick" on the page's quick view unless a window
// of that label exists. Main thread.
Status build_quick_window(App& app);

}  // namespace kavrin::quick
