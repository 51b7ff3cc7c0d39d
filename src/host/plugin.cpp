/*
 * Turns a page's call name into a handler and runs it. Each plugin fills an OperationTable through
 * add, add_text and unsupported; at a call, the name is split, the plugin is searched by name and
 * its table is asked for the operation. The call path and the check of granted operations share
 * this lookup, so an operation that passes the check is also found when it is called.
 */
#include "host/plugin.h"

#include "host/fatal.h"

namespace kavrin {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// Both are views into the call name that was split, so they must not outlive it.
struct OperationName {
  std::string_view plugin, operation;
};

// "plugin:<name>|<operation>" split in its two names; nothing for any other form.
std::optional<OperationName> split_operation(std::string_view call_name) {
  if (call_name.substr(0, kPluginPrefix.size()) != kPluginPrefix) return std::nullopt;
  std::string_view rest = call_name.substr(kPluginPrefix.size());
  // The first bar separates the names: "plugin:dialog|open" gives "dialog" and "open", and a
  // further bar would stay in the operation.
  auto bar = rest.find('|');
  if (bar == std::string_view::npos) return std::nullopt;
  return OperationName{rest.substr(0, bar), rest.substr(bar + 1)};
}

const Plugin* find_plugin(const std::vector<std::unique_ptr<Plugin>>& plugins,
                          std::string_view plugin_name) {
  for (const auto& plugin : plugins) {
    if (plugin->name() == plugin_name) return plugin.get();
  }
  return nullptr;
}

// Null for a malformed name, an unknown plugin or an unlisted operation alike. The pointer leads
// into the plugin's own table.
const OperationHandler* find_handler(const std::vector<std::unique_ptr<Plugin>>& plugins,
                                     std::string_view call_name) {
  auto name = split_operation(call_name);
  const Plugin* plugin = name ? find_plugin(plugins, name->plugin) : nullptr;
  return plugin ? plugin->operations().find(name->operation) : nullptr;
}

}  // namespace

OperationTable& OperationTable::add(std::string name, OperationHandler handler) {
  insert(std::move(name), Entry{std::move(handler), true});
  return *this;
}

OperationTable& OperationTable::add_text(std::string name, OperationHandler handler) {
  insert(std::move(name), Entry{std::move(handler), true, true});
  return *this;
}

OperationTable& OperationTable::unsupported(std::string name) {
  // The entry has a real handler, so find returns it and the operation does not count as missing;
  // only supports tells it apart.
  insert(
      std::move(name),
      Entry{[](App&, Invocation& call) { call.reply->reject(not_supported(call.name)); }, false});
  return *this;
}

void OperationTable::insert(std::string name, Entry entry) {
  // Checked first because emplace would silently keep the old handler and drop the new one.
  if (entries_.count(name)) fatal("operation listed twice: " + name);
  entries_.emplace(std::move(name), std::move(entry));
}

const OperationHandler* OperationTable::find(std::string_view name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second.handler;
}

bool OperationTable::supports(std::string_view name) const {
  auto it = entries_.find(name);
  return it != entries_.end() && it->second.supported;
}

bool OperationTable::takes_text(std::string_view name) const {
  auto it = entries_.find(name);
  return it != entries_.end() && it->second.text;
}

std::string not_supported(std::string_view call_name) {
  return std::string(call_name) + " is not supported";
}

bool run_operation(App& app, const std::vector<std::unique_ptr<Plugin>>& plugins,
                   Invocation& call) {
  const OperationHandler* handler = find_handler(plugins, call.name);
  if (!handler) return false;
  (*handler)(app, call);
  return true;
}

bool operation_takes_text(const std::vector<std::unique_ptr<Plugin>>& plugins,
                          std::string_view call_name) {
  auto name = split_operation(call_name);
  const Plugin* plugin = name ? find_plugin(plugins, name->plugin) : nullptr;
  return plugin && plugin->operations().takes_text(name->operation);
}

std::vector<std::string> granted_without_handler(
    const AppContext& context, const std::vector<std::unique_ptr<Plugin>>& plugins) {
  std::vector<std::string> missing;
  for (const auto& operation : context.allowed_operations) {
    // A granted name that is not of the plugin form has no handler either and is reported too.
    if (!find_handler(plugins, operation)) missing.push_back(operation);
  }
  return missing;
}

}  // namespace kavrin
