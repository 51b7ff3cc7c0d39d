/*
 * Runs the keychain commands against a store held in memory and checks their answers and what they
 * leave in the store. The fixture installs a fresh MemoryStore before each test, and the harness
 * sends a command and waits for its reply. Tests then look into the store directly or flip its
 * switches to make writes fail, reads fail or stored values differ. Together they fix the id rule,
 * the argument errors, and how a store failure reaches the caller.
 */
#include <gtest/gtest.h>

#include <map>

#include "keychain/entry.h"
#include "keychain/keychain_support.h"

namespace kavrin::keychain {
namespace {

// A store of the test's own, with switches for the failures a real store can have.
class MemoryStore : public platform::CredentialStore {
 public:
  Status set(const std::string& service, const std::string& account,
             const std::string& secret) override {
    // Commands can run on another thread than the test, so each operation takes the lock.
    std::lock_guard lock(mutex);
    // Counts attempts, refused ones included, so zero means that no write was even tried.
    ++writes;
    if (refuse_writes) return fail(std::string("Zugriff verweigert"));
    // The damage is done when writing: with the switch on, "s" is stored as "s!" and stays so
    // after the switch is off.
    entries[service + "/" + account] = corrupt_reads ? secret + "!" : secret;
    return ok_status();
  }
  Result<std::optional<std::string>> get(const std::string& service,
                                         const std::string& account) override {
    std::lock_guard lock(mutex);
    if (fail_reads) return fail(std::string("Lesefehler des Speichers"));
    auto it = entries.find(service + "/" + account);
    // A missing entry is a success without a value, kept apart from a failed read.
    if (it == entries.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
  }
  Result<bool> remove(const std::string& service, const std::string& account) override {
    std::lock_guard lock(mutex);
    return entries.erase(service + "/" + account) > 0;
  }

  std::mutex mutex;
  std::map<std::string, std::string> entries;
  bool refuse_writes = false, fail_reads = false, corrupt_reads = false;
  int writes = 0;
};

class Keychain : public ::testing::Test {
 protected:
  // The store member is declared below but already exists here, since member initialisers run
  // before the constructor's body.
  Keychain() { use_store(store); }
  std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
  KeychainHarness h;
};

TEST_F(Keychain, IdRuleBeforeTheStoreIsTouched) {
  const std::string ok64(64, 'a');
  for (const std::string& id :
       {ok64, std::string("ai-key-openai"), std::string("Ab3-_xYz09-_Ab3-_xYz09")}) {
    EXPECT_EQ(h.ok("keychain_set", Json{{"id", id}, {"secret", "s"}}), nullptr) << id;
    EXPECT_EQ(h.ok("keychain_get", Json{{"id", id}}), "s") << id;
  }
  // The valid ids above have written to the store, so the count starts again for the refused ones.
  store->writes = 0;
  // Too long by one, empty, then a dot, a space, a slash and a letter outside ASCII.
  for (const std::string& id : {std::string(65, 'a'), std::string(), std::string("a.b"),
                                std::string("a b"), std::string("a/b"), std::string("k\xC3\xBC")}) {
    for (const char* command : {"keychain_get", "keychain_set", "keychain_delete"}) {
      EXPECT_EQ(h.rejected(command, Json{{"id", id}, {"secret", "s"}}), "ungültige Kennung")
          << command << " " << id;
    }
  }
  EXPECT_EQ(store->writes, 0);
}

TEST_F(Keychain, SetGetReplaceDelete) {
  // The explicit length lets the secret carry a NUL byte, at which a plain C string would end.
  const std::string secret = std::string("line\nbreak \xC3\xBC \0 after nul", 24);
  EXPECT_EQ(h.ok("keychain_get", Json{{"id", "never"}}), nullptr);
  // Deleting what is not there succeeds with null, just like deleting an existing entry.
  EXPECT_EQ(h.ok("keychain_delete", Json{{"id", "never"}}), nullptr);
  h.ok("keychain_set", Json{{"id", "k"}, {"secret", "first"}});
  h.ok("keychain_set", Json{{"id", "k"}, {"secret", secret}});
  EXPECT_EQ(h.ok("keychain_get", Json{{"id", "k"}}), secret);
  EXPECT_EQ(store->entries.count("kavrin-team/k"), 1u);
  EXPECT_EQ(h.ok("keychain_delete", Json{{"id", "k"}}), nullptr);
  EXPECT_EQ(h.ok("keychain_get", Json{{"id", "k"}}), nullptr);
}

TEST_F(Keychain, ArgumentErrorsNameTheKeyIdFirst) {
  // Both arguments have the wrong type; the error names id, which shows that it is read first.
  EXPECT_EQ(
      h.rejected("keychain_set", Json{{"id", 5}, {"secret", 6}}),
      "invalid args `id` for command `keychain_set`: invalid type: integer `5`, expected a string");
  EXPECT_EQ(h.rejected("keychain_set", Json{{"id", "k"}}),
            "invalid args `secret` for command `keychain_set`: command keychain_set missing "
            "required key secret");
}

TEST_F(Keychain, ProbeLeavesNothingBehind) {
  // The probe works on the account named probe, so a value a caller keeps under that id is gone
  // afterwards.
  store->entries["kavrin-team/probe"] = "kept by a caller";
  EXPECT_EQ(h.ok("keychain_available"), true);
  EXPECT_TRUE(store->entries.empty());
}

TEST_F(Keychain, StoreFailuresAreTheStoresText) {
  store->refuse_writes = true;
  // The availability check answers false where other commands reject with the store's message.
  EXPECT_EQ(h.ok("keychain_available"), false);
  EXPECT_EQ(h.rejected("keychain_set", Json{{"id", "k"}, {"secret", "s"}}), "Zugriff verweigert");
  store->refuse_writes = false;

  store->corrupt_reads = true;  // read back differs: the probe is removed again
  EXPECT_EQ(h.ok("keychain_available"), false);
  EXPECT_TRUE(store->entries.empty());
  store->corrupt_reads = false;

  store->fail_reads = true;
  EXPECT_EQ(h.ok("keychain_available"), false);
  // Even when the probe cannot be read back, it is removed.
  EXPECT_TRUE(store->entries.empty());
  EXPECT_EQ(h.rejected("keychain_get", Json{{"id", "k"}}), "Lesefehler des Speichers");
}

}  // namespace
}  // namespace kavrin::keychain
