#pragma once

#include <webkit2/webkit2.h>

#include "host/gtk/web_windows.h"
#include "host/router.h"

namespace kavrin {

// Test builds started by the end-to-end driver: its automation session is given the main
// window's view (once). windows must outlive the web context.
void accept_automation(WebKitWebContext* context, WebWindows& windows);

// The "test:" calls of test builds, reaching into the real windows; empty in other builds.
Router::TestHandler test_calls(WebWindows& windows);

}  // namespace kavrin
