#pragma once

#include <memory>

#include "host/host_windows.h"
#include "host/listeners.h"
#include "host/plugin.h"

namespace kavrin::plugins {

// The host framework's own core plugins, added when the host is built.
// "event": listen, unlisten, emit, emit_to
std::unique_ptr<Plugin> make_event_plugin(ListenerRegistry& listeners);
// "app": version, name, identifier
std::unique_ptr<Plugin> make_app_plugin();
// "window": destroy, set_theme, queries
std::unique_ptr<Plugin> make_window_plugin(HostWindows& windows);

}  // namespace kavrin::plugins
