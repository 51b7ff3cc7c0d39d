#pragma once

#include <functional>

namespace kavrin::platform {

// Calls on_request on the main loop each time the process is asked to end from outside (on
// Linux SIGTERM, SIGINT and SIGHUP), instead of the process ending at once. A signal the process
// was started with ignored stays ignored, as a program started in the background or under
// nohup expects. Main thread only; call once.
void on_termination_request(std::function<void()> on_request);

}  // namespace kavrin::platform
