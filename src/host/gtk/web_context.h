#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>

#include "host/context.h"

namespace kavrin {

// The one web context both windows share, with its settings: the web view's data and cache
// in the data folder, and the "kavrin" scheme serving the embedded files. Main thread only.
struct WebContext {
  WebKitWebContext* context = nullptr;
  WebKitSettings* settings = nullptr;
};

// A request of the "kavrin" scheme that the command channel answers: it finishes the request
// and returns true, or returns false and the embedded files answer it.
using ChannelRequests = std::function<bool(WebKitURISchemeRequest*)>;

// context must outlive the web context (its scheme handler reads the embedded files).
// automation: allow the end-to-end driver (test builds started for it).
WebContext create_web_context(const AppContext& context, const std::filesystem::path& data_dir,
                              bool automation, ChannelRequests channel);

}  // namespace kavrin
