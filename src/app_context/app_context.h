#pragma once

#include "host/context.h"

namespace kavrin {

inline constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self' blob:; "
    "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; font-src 'self' data:; "
    "connect-src 'self' ipc: http://ipc.localhost; object-src 'none'; base-uri 'none'; "
    "form-action 'none'";

// The configuration fixed at build time: identity, the window "main", the policy with the
// embedded scripts' hashes, the capability of "main" and "quick", the HTTP allow-list, the
// updater settings and the embedded files. Has no failure of its own.
AppContext build_app_context();

}  // namespace kavrin
