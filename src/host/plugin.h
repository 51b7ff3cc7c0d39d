#pragma once

#include <string>
#include <string_view>

#include "host/invocation.h"

namespace kavrin {

class App;

// A host plugin, addressed by the page as "plugin:<name>|<operation>". The router has already
// checked the capability (operation granted, window "main" or "quick", embedded origin) when
// handle() runs; URL and path scopes are the plugin's own check. handle() runs on the main
// thread and answers through call.reply, now or later from any thread.
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // Called once when the host is built, before any page loads.
  virtual void init(App& app) {}
  // A script run at the start of every page of every window; empty for none.
  virtual std::string page_script() const { return {}; }
  // Returns false for an operation the plugin does not have.
  virtual bool handle(App& app, const std::string& operation, Invocation& call) = 0;
};

}  // namespace kavrin
