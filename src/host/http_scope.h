#pragma once

#include <string_view>
#include <vector>

#include "host/context.h"

namespace kavrin {

// True when url matches an entry of the allow-list: same scheme, same host (letter case
// ignored; an entry's host may carry a port, which the URL must then name too; a default port
// counts as none), no user name or password, and for an entry with a path exactly that path
// without a query.
bool http_scope_allows(const std::vector<HttpScopeEntry>& allow, std::string_view url);

}  // namespace kavrin
