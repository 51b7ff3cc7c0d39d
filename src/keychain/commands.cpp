#include "keychain/commands.h"

#include "dispatch/arguments.h"
#include "keychain/entry.h"

namespace kavrin::keychain {
namespace {

// Runs the store calls of one command together on the blocking pool. Secrets never reach a
// log: neither arguments nor replies are printed anywhere.
template <class F>
Result<Json> on_blocking_pool(CommandCall& call, F job) {
  auto outcome = call.app.runtime().run_blocking(std::move(job)).get();
  if (!outcome) return outcome.failure();
  return std::move(outcome).value();
}

Result<Json> keychain_get(CommandCall& call) {
  auto id = read_string(call, "id");
  if (!id) return id.failure();
  return on_blocking_pool(call, [id = *id]() -> Result<Json> {
    auto entry = credential_entry(id);
    if (!entry) return entry.failure();
    auto secret = entry->get();
    if (!secret) return secret.failure();
    if (!*secret) return Json(nullptr);
    return Json(**secret);
  });
}

Result<Json> keychain_set(CommandCall& call) {
  auto id = read_string(call, "id");
  if (!id) return id.failure();
  auto secret = read_string(call, "secret");
  if (!secret) return secret.failure();
  return on_blocking_pool(call, [id = *id, secret = std::move(*secret)]() -> Result<Json> {
    auto entry = credential_entry(id);
    if (!entry) return entry.failure();
    auto stored = entry->set(secret);
    if (!stored) return stored.failure();
    return Json(nullptr);
  });
}

Result<Json> keychain_delete(CommandCall& call) {
  auto id = read_string(call, "id");
  if (!id) return id.failure();
  return on_blocking_pool(call, [id = *id]() -> Result<Json> {
    auto entry = credential_entry(id);
    if (!entry) return entry.failure();
    auto removed = entry->remove();
    if (!removed) return removed.failure();
    return Json(nullptr);
  });
}

// Writes, reads back and removes the entry "probe".
bool probe() {
  auto entry = credential_entry("probe");
  if (!entry) return false;
  if (!entry->set("probe")) return false;
  auto read = entry->get();
  bool ok = read.ok() && *read && **read == "probe";
  (void)entry->remove();
  return ok;
}

Result<Json> keychain_available(CommandCall& call) {
  auto outcome = call.app.runtime().run_blocking(probe).get();
  return Json(outcome.ok() && *outcome);
}

}  // namespace

void register_commands(CommandTable& table) {
  table.add("keychain_available", keychain_available);
  table.add("keychain_get", keychain_get);
  table.add("keychain_set", keychain_set);
  table.add("keychain_delete", keychain_delete);
}

}  // namespace kavrin::keychain
