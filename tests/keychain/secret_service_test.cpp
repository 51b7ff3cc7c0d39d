// Runs under with_keyring.sh: KAVRIN_KEYRING_MODE says whether the session has an unlocked
// gnome-keyring ("unlocked"), no Secret Service at all ("none"), or a session bus that accepts
// connections and never answers ("silent", made by the test itself).
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "ai/commands.h"
#include "ai/provider_server.h"
#include "keychain/entry.h"
#include "keychain/keychain_support.h"

namespace kavrin::keychain {
namespace {

// Without the variable this is empty, which matches no mode, so the tests that ask for one are
// skipped.
std::string mode() {
  const char* value = std::getenv("KAVRIN_KEYRING_MODE");
  return value ? value : "";
}

// Locks the default collection behind the commands' back.
void lock_default_collection() {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  ASSERT_NE(service, nullptr);
  // A missing collection can come back as null without an error being set, hence the check on
  // error before its message is used below.
  SecretCollection* collection = secret_collection_for_alias_sync(
      service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  ASSERT_NE(collection, nullptr) << (error ? error->message : "");
  GList* objects = g_list_append(nullptr, collection);
  // Returns how many objects were locked; exactly the one collection is expected.
  gint locked = secret_service_lock_sync(service, objects, nullptr, nullptr, &error);
  ASSERT_EQ(locked, 1) << (error ? error->message : "");
  // Frees only the list. The collection is a reference of its own and is released separately.
  g_list_free(objects);
  g_object_unref(collection);
  g_object_unref(service);
}

// The order matters: everything that needs an open keyring comes first, because the last part
// locks it and nothing here unlocks it again.
TEST(SecretService, CommandsAgainstAnUnlockedKeyring) {
  if (mode() != "unlocked") GTEST_SKIP() << "needs with_keyring.sh unlocked";
  KeychainHarness h;
  EXPECT_EQ(h.ok("keychain_available"), true);
  EXPECT_EQ(h.ok("keychain_get", Json{{"id", "probe"}}), nullptr);  // the probe left nothing

  // Eleven bytes: three for sk-, two for the umlaut, a newline, a NUL and four for tail. The
  // explicit length keeps what follows the NUL.
  const std::string secret = std::string("sk-\xC3\xBC\n\0tail", 11);
  EXPECT_EQ(h.ok("keychain_get", Json{{"id", "ai-key-openai"}}), nullptr);
  EXPECT_EQ(h.ok("keychain_set", Json{{"id", "ai-key-openai"}, {"secret", "old"}}), nullptr);
  EXPECT_EQ(h.ok("keychain_set", Json{{"id", "ai-key-openai"}, {"secret", secret}}), nullptr);
  EXPECT_EQ(h.ok("keychain_set", Json{{"id", "Ab3-_xYz09-_Ab3-_xYz09"}, {"secret", "member"}}),
            nullptr);
  EXPECT_EQ(h.ok("keychain_get", Json{{"id", "ai-key-openai"}}), secret);
  // The second entry is still readable here and is not deleted below, so the locked keyring really
  // holds a secret under this id.
  EXPECT_EQ(h.ok("keychain_get", Json{{"id", "Ab3-_xYz09-_Ab3-_xYz09"}}), "member");
  EXPECT_EQ(h.ok("keychain_delete", Json{{"id", "ai-key-openai"}}), nullptr);
  EXPECT_EQ(h.ok("keychain_get", Json{{"id", "ai-key-openai"}}), nullptr);
  EXPECT_EQ(h.ok("keychain_delete", Json{{"id", "ai-key-openai"}}), nullptr);
  EXPECT_EQ(h.rejected("keychain_set", Json{{"id", "a.b"}, {"secret", "s"}}), "ungültige Kennung");

  // Commands at once, each on its own entry.
  std::vector<std::shared_ptr<testing::CapturedReply>> replies;
  // All twelve calls are sent before any reply is awaited, so they can overlap. Each secret
  // carries its number, so a mix-up between entries would show when they are read back.
  for (int i = 0; i < 12; ++i) {
    auto reply = std::make_shared<testing::CapturedReply>();
    std::string id = "member-" + std::to_string(i);
    h.table.dispatch(h.fake.app, Invocation{"keychain_set",
                                            Json{{"id", id}, {"secret", "s" + std::to_string(i)}},
                                            "main", reply});
    replies.push_back(reply);
  }
  for (auto& reply : replies) {
    ASSERT_TRUE(reply->wait(30000));
    EXPECT_TRUE(reply->ok) << reply->value;
  }
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(h.ok("keychain_get", Json{{"id", "member-" + std::to_string(i)}}),
              "s" + std::to_string(i));
  }

  // A locked keyring is a failure, never a missing secret.
  lock_default_collection();
  // The same arguments serve all three commands. The message is the service's own, so only a text
  // that is not empty is required.
  for (const char* command : {"keychain_get", "keychain_delete", "keychain_set"}) {
    auto locked =
        h.rejected(command, Json{{"id", "Ab3-_xYz09-_Ab3-_xYz09"}, {"secret", "replacement"}});
    EXPECT_TRUE(locked.is_string() && !locked.get<std::string>().empty()) << command << locked;
  }
  EXPECT_EQ(h.ok("keychain_available"), false);
}

TEST(SecretService, NoServiceMeansUnavailable) {
  if (mode() != "none") GTEST_SKIP() << "needs with_keyring.sh none";
  KeychainHarness h;
  EXPECT_EQ(h.ok("keychain_available"), false);
  auto rejection = h.rejected("keychain_get", Json{{"id", "ai-key-openai"}});
  EXPECT_TRUE(rejection.is_string() && !rejection.get<std::string>().empty()) << rejection;
  // An invalid id gets its own error even without a service, so the id is checked first.
  EXPECT_EQ(h.rejected("keychain_get", Json{{"id", ""}}), "ungültige Kennung");
}

// A session bus that takes every connection and never says a word, made the session's bus for
// this process.
class SilentBus {
 public:
  SilentBus() {
    // mkdtemp replaces the six X in place, so the buffer must be a writable array.
    char folder[] = "/tmp/kv-silent-bus-XXXXXX";
    path_ = std::string(::mkdtemp(folder)) + "/bus";
    listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listener_, 64), 0);
    // Connections are accepted and kept open but never read or answered, so a client is connected
    // and then waits. The loop ends when accept fails.
    accepting_ = std::thread([this] {
      for (int client; (client = ::accept(listener_, nullptr, nullptr)) >= 0;) {
        clients_.push_back(client);
      }
    });
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + path_).c_str(), 1);
  }
  ~SilentBus() {
    ::shutdown(listener_, SHUT_RDWR);
    // The accepting thread appends to clients_ without a lock, so it must have ended before the
    // list is walked.
    accepting_.join();
    for (int client : clients_) ::close(client);
    ::close(listener_);
    std::filesystem::remove_all(std::filesystem::path(path_).parent_path());
  }

 private:
  std::string path_;
  int listener_ = -1;
  std::vector<int> clients_;
  std::thread accepting_;
};

// Twelve availability checks hang on the silent bus while an unrelated command has to get through.
// Afterwards the checks must end by the time limit and not by an answer.
TEST(SecretService, AServiceThatNeverAnswersHoldsNoWorkerAndEndsAtTheLimit) {
  if (mode() != "silent") GTEST_SKIP() << "needs with_keyring.sh silent";
  // Declared first, so it is destroyed last: the bus is still there while the harness and the
  // provider are torn down.
  SilentBus bus;
  const auto limit = std::chrono::milliseconds(1500);
  use_time_limit(limit);
  KeychainHarness h;
  ai::register_commands(h.table);
  testing::ProviderServer provider;
  provider.route("list", [](testing::Connection& c) {
    c.respond(200, "application/json", R"({"data":[{"id":"m"}]})");
  });

  // Three times as many waiting calls as the runtime has workers.
  auto started = std::chrono::steady_clock::now();
  std::vector<std::shared_ptr<testing::CapturedReply>> probes;
  for (int i = 0; i < 12; ++i) {
    probes.push_back(std::make_shared<testing::CapturedReply>());
    h.table.dispatch(h.fake.app,
                     Invocation{"keychain_available", Json::object(), "main", probes.back()});
  }
  // If a waiting check held its worker, all workers would be taken and this call could not answer
  // before the limit.
  auto listed = h.call("ai_models", Json{{"baseUrl", provider.base("list")}});
  EXPECT_TRUE(listed->ok);
  EXPECT_EQ(listed->value, Json{"m"});
  // This also requires the model list to arrive within the 1.5 seconds after which the checks give
  // up.
  for (auto& probe : probes) EXPECT_FALSE(probe->answered());  // it did not wait for them

  // The first answers come when the limit has passed.
  auto answered = [&] {
    return std::count_if(probes.begin(), probes.end(), [](auto& p) { return p->answered(); });
  };
  // The five seconds only keep a failing test from waiting forever; the real bound is checked
  // below.
  while (answered() == 0 && std::chrono::steady_clock::now() - started < std::chrono::seconds(5)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GT(answered(), 0);
  // Measured from before the first call was sent: with a limit of 1.5 seconds the first answer
  // must be seen within 2.5.
  EXPECT_LT(std::chrono::steady_clock::now() - started, limit + std::chrono::seconds(1));
  for (auto& probe : probes) {
    ASSERT_TRUE(probe->wait(10000));
    EXPECT_TRUE(probe->ok);
    // Running into the limit counts as unavailable, which is a normal answer. Reading a secret,
    // below, is rejected with the timeout text instead.
    EXPECT_EQ(probe->value, false);
  }
  auto refused = h.rejected("keychain_get", Json{{"id", "ai-key-openai"}});
  EXPECT_EQ(refused, platform::kStoreTimedOut);
}

}  // namespace
}  // namespace kavrin::keychain
