#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/windows.h"

namespace kavrin {

struct WindowSize {
  int width = 0, height = 0;
};

// The host's full window interface, used by its own window plugin. Main thread only.
class HostWindows : public WindowControl {
 public:
  // "light", "dark", or nothing to follow the system.
  virtual void set_theme(std::optional<std::string> theme) = 0;
  virtual std::optional<std::string> theme() const = 0;
  virtual std::optional<WindowSize> inner_size(std::string_view label) const = 0;
  virtual std::optional<WindowSize> outer_size(std::string_view label) const = 0;
  virtual std::string title(std::string_view label) const = 0;
  virtual bool focused(std::string_view label) const = 0;
  virtual double scale_factor(std::string_view label) const = 0;
  virtual std::vector<std::string> labels() const = 0;
};

}  // namespace kavrin
