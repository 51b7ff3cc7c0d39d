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

// True when url matches an entry of the allow-list: same scheme, same host (letter case
// ignored; an entry's host may carry a port, which the URL must then name too; a default port
// counts as none), no user name or password, and for an entry with a path exactly that path
// without a query.
bool http_scope_allows(const std::vector<HttpScopeEntry>& allow, std::string_view url);

}  // namespace kavrin::plugins
