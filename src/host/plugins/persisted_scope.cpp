#include "host/app.h"
#include "host/plugins/plugins.h"

namespace kavrin::plugins {
namespace {

// Brings back the file grants of earlier runs (".persisted-scope" in the data folder) before
// any page can ask for a file. FileScope itself writes the file on every new grant.
class PersistedScopePlugin : public Plugin {
 public:
  std::string_view name() const override { return "persisted-scope"; }
  void init(App& app) override { app.file_scope().load(); }
  // No operations: the file plugin reads the grants.
  const OperationTable& operations() const override { return operations_; }

 private:
  OperationTable operations_;
};

}  // namespace

std::unique_ptr<Plugin> make_persisted_scope_plugin() {
  return std::make_unique<PersistedScopePlugin>();
}

}  // namespace kavrin::plugins
