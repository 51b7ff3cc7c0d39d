#pragma once

namespace kavrin {

// libcurl's process-wide set-up, done once for every user of libcurl in the process (the HTTP
// plugin, the updater, the AI requests). False when it failed.
bool curl_ready();

}  // namespace kavrin
