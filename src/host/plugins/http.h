#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/context.h"
#include "host/plugin.h"

namespace kavrin::plugins {

struct HttpOptions {
  std::chrono::milliseconds idle_timeout{30000};
  std::string ca_bundle;  // empty: the system's trust store
};

std::unique_ptr<Plugin> make_http_plugin(HttpOptions options);

}  // namespace kavrin::plugins
