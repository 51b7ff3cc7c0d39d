#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/context.h"
#include "host/invocation.h"

namespace kavrin {

class App;

// Runs one operation of a plugin on the main thread and answers through call.reply, now or
// later from any thread.
using OperationHandler = std::function<void(App&, Invocation&)>;

// A plugin's operations by name: the one list of what it does. The router finds handlers here,
// and the start-up check holds the capability against it.
class OperationTable {
 public:
  // A second handler for one name is a programming error and ends the process.
  OperationTable& add(std::string name, OperationHandler handler);
  // The same for an operation that takes its arguments as JSON text (JsonText) when they come
  // from a page, so that large arguments are not parsed on the main thread.
  OperationTable& add_text(std::string name, OperationHandler handler);
  // An operation the capability grants but no part of this application calls: it answers
  // "<call> is not supported".
  OperationTable& unsupported(std::string name);

  // The handler of name, or null when the plugin has no such operation.
  const OperationHandler* find(std::string_view name) const;
  bool supports(std::string_view name) const;
  bool takes_text(std::string_view name) const;

 private:
  struct Entry {
    OperationHandler handler;
    bool supported;
    bool text = false;
  };
  void insert(std::string name, Entry entry);
  std::map<std::string, Entry, std::less<>> entries_;
};

// The answer of an operation that is listed but not supported.
std::string not_supported(std::string_view call_name);

// A host plugin, addressed by the page as "plugin:<name>|<operation>". The router has already
// checked the capability (operation granted, window "main" or "quick", embedded origin) when
// an operation runs; URL and path scopes are the plugin's own check.
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // Called once when the host is built, before any page loads.
  virtual void init(App& app) {}
  // A script run at the start of every page of every window; empty for none.
  virtual std::string page_script() const { return {}; }
  // Built with the plugin and never changed afterwards.
  virtual const OperationTable& operations() const = 0;
};

// Runs "plugin:<name>|<operation>" through the plugin's table. Returns false when no plugin of
// that name has the operation; the call is then left unanswered.
bool run_operation(App& app, const std::vector<std::unique_ptr<Plugin>>& plugins, Invocation& call);

// True when the operation call_name ("plugin:<name>|<operation>") takes its arguments as text.
bool operation_takes_text(const std::vector<std::unique_ptr<Plugin>>& plugins,
                          std::string_view call_name);

// The granted operations that no plugin's table holds; the host refuses to start with any.
std::vector<std::string> granted_without_handler(
    const AppContext& context, const std::vector<std::unique_ptr<Plugin>>& plugins);

}  // namespace kavrin
