#pragma once

#include <string_view>
#include <vector>

namespace kavrin::embedded {

// The application icon's PNG files built into the executable (icons/), smallest first.
std::vector<std::string_view> window_icons();

}  // namespace kavrin::embedded
