#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/context.h"
#include "host/plugin.h"

namespace kavrin::plugins {

// The most a page fetch reads of a body: well above anything the application fetches (the
// largest is the sync file), and fixed here, out of reach of the page's request options.
inline constexpr std::uint64_t kPageFetchLimit = std::uint64_t{64} << 20;

struct HttpOptions {
  std::chrono::milliseconds idle_timeout{30000};
  std::string ca_bundle;  // empty: the system's trust store
};

std::unique_ptr<Plugin> make_http_plugin(HttpOptions options);

}  // namespace kavrin::plugins
