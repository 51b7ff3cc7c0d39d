#pragma once

#include <string_view>

namespace kavrin::plugins {

// True for a store name that is a plain file name inside the data folder: not empty, no path
// separator, no NUL and not starting with "." (which also keeps ".", ".." and the host's own
// ".persisted-scope" out of the page's reach).
bool valid_store_name(std::string_view name);

}  // namespace kavrin::plugins
