#include "keychain/commands.h"

#include "dispatch/arguments.h"
#include "keychain/entry.h"

namespace kavrin::keychain {
namespace {

// Runs the store calls of one command together as one job on the blocking pool, which then
// answers: no worker waits for the store, and every store call has its time limit. A job that
// throws answers with its text. Secrets never reach a log: neither arguments nor replies are
// printed anywhere.
template <class F>
void on_blocking_pool(CommandCall& call, ResponderPtr reply, F job) {
  call.app.runtime().spawn_blocking([reply, job = std::move(job)](const CancelFlag&) {
    try {
      reply->answer(job());
    } catch (const std::exception& e) {
      reply->reject(std::string(e.what()));
    } catch (...) {
      reply->reject(std::string("task panicked"));
    }
  });
}

void keychain_get(CommandCall& call, ResponderPtr reply) {
  auto id = read_string(call, "id");
  if (!id) return reply->reject(id.error());
  on_blocking_pool(call, reply, [id = *id]() -> Result<Json> {
    auto entry = credential_entry(id);
    if (!entry) return entry.failure();
    auto secret = entry->get();
    if (!secret) return secret.failure();
    if (!*secret) return Json(nullptr);
    return Json(**secret);
  });
}

void keychain_set(CommandCall& call, ResponderPtr reply) {
  auto id = read_string(call, "id");
  if (!id) return reply->reject(id.error());
  auto secret = read_string(call, "secret");
  if (!secret) return reply->reject(secret.error());
  on_blocking_pool(call, reply, [id = *id, secret = std::move(*secret)]() -> Result<Json> {
    auto entry = credential_entry(id);
    if (!entry) return entry.failure();
    auto stored = entry->set(secret);
    if (!stored) return stored.failure();
    return Json(nullptr);
  });
}

void keychain_delete(CommandCall& call, ResponderPtr reply) {
  auto id = read_string(call, "id");
  if (!id) return reply->reject(id.error());
  on_blocking_pool(call, reply, [id = *id]() -> Result<Json> {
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

// Never rejects: a probe that fails in any way, or throws, is false.
void keychain_available(CommandCall& call, ResponderPtr reply) {
  on_blocking_pool(call, reply, []() -> Result<Json> {
    try {
      return Json(probe());
    } catch (...) {
      return Json(false);
    }
  });
}

}  // namespace

void register_commands(CommandTable& table) {
  table.add_deferred("keychain_available", keychain_available);
  table.add_deferred("keychain_get", keychain_get);
  table.add_deferred("keychain_set", keychain_set);
  table.add_deferred("keychain_delete", keychain_delete);
}

}  // namespace kavrin::keychain
