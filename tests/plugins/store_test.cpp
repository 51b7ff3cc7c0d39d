/*
 * Drives the store plugin through its operations and checks both the replies and the bytes left on
 * disk. A load returns a numeric handle, rid, which the later operations pass back. Changes made
 * with set reach the file through save, and some tests then make a second plugin to read that file
 * afresh. The last test kills a forked child while it saves in a loop, to see that the file stays
 * whole.
 */
#include "host/plugins/store.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "harness.h"
#include "host/plugins/plugins.h"

namespace kavrin::plugin_tests {
namespace {

class StoreTest : public ::testing::Test {
 protected:
  Result<Json> op(const std::string& operation, Json args) {
    return h.call(*store, operation, std::move(args));
  }
  // Turns autoSave off, so the tests call save themselves. On failure it records a non-fatal error
  // and returns -1, and the test carries on.
  std::int64_t load(const std::string& name, Json defaults = Json::object()) {
    auto rid =
        op("load", {{"path", name}, {"options", {{"autoSave", false}, {"defaults", defaults}}}});
    EXPECT_TRUE(rid.ok()) << rid.error().dump();
    return rid.ok() ? rid->get<std::int64_t>() : -1;
  }
  Harness h;
  std::unique_ptr<Plugin> store = plugins::make_store_plugin();
};

TEST_F(StoreTest, SavesWithTwoSpaceIndentAndKeepsKeyOrderOverReload) {
  auto rid = load("state.json");
  // Keys go in against alphabetical order, zeta before alpha and b before a, so a store that
  // sorted them would fail the comparison below.
  ASSERT_TRUE(op("set", {{"rid", rid}, {"key", "zeta"}, {"value", {{"b", 1}, {"a", "x"}}}}).ok());
  ASSERT_TRUE(
      op("set", {{"rid", rid}, {"key", "alpha"}, {"value", Json::array({true, nullptr})}}).ok());
  ASSERT_TRUE(op("save", {{"rid", rid}}).ok());
  EXPECT_EQ(read_all(h.dir.path / "state.json"),
            "{\n  \"zeta\": {\n    \"b\": 1,\n    \"a\": \"x\"\n  },\n"
            "  \"alpha\": [\n    true,\n    null\n  ]\n}");

  auto again = plugins::make_store_plugin();
  auto rid2 = h.call(*again, "load", {{"path", "state.json"}, {"options", Json::object()}});
  ASSERT_TRUE(rid2.ok());
  // The handle comes from the second plugin's own load, so these replies reflect the file and not
  // the first plugin's memory.
  EXPECT_EQ(h.call(*again, "keys", {{"rid", *rid2}})->dump(), R"(["zeta","alpha"])");
  // get answers with a pair: the value, and whether the key was there.
  EXPECT_EQ(h.call(*again, "get", {{"rid", *rid2}, {"key", "zeta"}})->dump(),
            R"([{"b":1,"a":"x"},true])");
}

// As the page sends them: the argument object's text, read by the store off the main thread.
TEST_F(StoreTest, TakesArgumentTextAndWritesWhatParsingItWouldWrite) {
  auto rid = load("state.json");
  // Builds the Invocation by hand, since op() passes parsed Json and this test needs the arguments
  // as JsonText. finish waits for the reply and returns its result.
  auto text_call = [&](const std::string& operation, std::string args) {
    auto reply = std::make_shared<testing::CapturedReply>();
    Invocation call{"plugin:store|" + operation, JsonText{std::move(args)}, "main", reply};
    (*store->operations().find(operation))(h.app, call);
    return h.finish(reply);
  };
  // Spellings that parsing and writing may change: a lone surrogate, 1.50, -0, an exponent, an
  // escaped letter and an escaped slash. Copying the text straight to the file would not
  // necessarily give the same bytes as parsing it first.
  const std::string value = R"({"t":"a\ud800b","n":[1.50,-0,1e-7,12],"e":{},"u":"\u00e9\/"})";
  ASSERT_TRUE(text_call("set", R"({"rid":)" + std::to_string(rid) + R"(,"key":"state","value":)" +
                                   value + "}")
                  .ok());
  ASSERT_TRUE(op("save", {{"rid", rid}}).ok());
  Json expected = {{"state", parse_page_json(value)}};
  EXPECT_EQ(read_all(h.dir.path / "state.json"), dump_json(expected, 2));
  EXPECT_EQ(op("get", {{"rid", rid}, {"key", "state"}})->dump(),
            Json::array({expected["state"], true}).dump());
  // The first text has a trailing comma and a missing bracket. The second is well formed but nests
  // 5000 arrays. Both must give the same error.
  for (std::string bad : {std::string(R"({"rid":1,"key":"state","value":[1,}})"),
                          R"({"rid":1,"key":"state","value":)" + std::string(5000, '[') +
                              std::string(5000, ']') + "}"}) {
    auto refused = text_call("set", bad);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), Json(invalid_message_error()));
  }
  // Saving again gives the same bytes, so the refused calls changed nothing in memory either.
  EXPECT_TRUE(op("save", {{"rid", rid}}).ok());
  EXPECT_EQ(read_all(h.dir.path / "state.json"), dump_json(expected, 2));
}

// The user's state.json may be a link (here a relative one, to a second link in another folder):
// the links stay, and the file they lead to is replaced in its own folder.
TEST_F(StoreTest, ALinkedStoreFileHasItsTargetReplaced) {
  namespace fs = std::filesystem;
  fs::path elsewhere = h.dir.path / "elsewhere";
  fs::create_directories(elsewhere);
  write_all(elsewhere / "real.json", R"({"old": 1})");
  // A relative link is resolved from the folder that holds it: state.json leads to
  // elsewhere/hop.json, and from there real.json means elsewhere/real.json.
  fs::create_symlink("real.json", elsewhere / "hop.json");
  fs::create_symlink("elsewhere/hop.json", h.dir.path / "state.json");
  auto rid = load("state.json");
  EXPECT_EQ(op("get", {{"rid", rid}, {"key", "old"}})->dump(), "[1,true]");
  ASSERT_TRUE(op("set", {{"rid", rid}, {"key", "new"}, {"value", 2}}).ok());
  ASSERT_TRUE(op("save", {{"rid", rid}}).ok());

  EXPECT_TRUE(fs::is_symlink(h.dir.path / "state.json"));
  EXPECT_TRUE(fs::is_symlink(elsewhere / "hop.json"));
  EXPECT_EQ(read_all(elsewhere / "real.json"), "{\n  \"old\": 1,\n  \"new\": 2\n}");
  // Counts the directory entries; a temporary file left in either folder would raise the number.
  auto count = [](const fs::path& folder) {
    return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
  };
  EXPECT_EQ(count(elsewhere), 2);   // no temporary file left
  EXPECT_EQ(count(h.dir.path), 2);  // state.json and the folder
}

TEST_F(StoreTest, OperationsOnOneHandle) {
  auto rid = load("team.json", {{"d", 1}});
  // Loading a name that is already open returns the existing handle. get_store looks up a handle
  // without opening one, so an unopened name gives null.
  EXPECT_EQ(op("load", {{"path", "team.json"}})->get<std::int64_t>(), rid);
  EXPECT_EQ(*op("get_store", {{"path", "team.json"}}), Json(rid));
  EXPECT_EQ(*op("get_store", {{"path", "other.json"}}), Json(nullptr));
  ASSERT_TRUE(op("set", {{"rid", rid}, {"key", "k"}, {"value", "v"}}).ok());
  // The false tells a missing key apart from a key whose stored value is null.
  EXPECT_EQ(op("get", {{"rid", rid}, {"key", "missing"}})->dump(), "[null,false]");
  EXPECT_EQ(*op("has", {{"rid", rid}, {"key", "k"}}), Json(true));
  EXPECT_EQ(op("entries", {{"rid", rid}})->dump(), R"([["d",1],["k","v"]])");
  EXPECT_EQ(op("values", {{"rid", rid}})->dump(), R"([1,"v"])");
  EXPECT_EQ(*op("length", {{"rid", rid}}), Json(2));
  EXPECT_EQ(*op("delete", {{"rid", rid}, {"key", "k"}}), Json(true));
  // The second delete finds no key and reports false, which is a normal reply and not an error.
  EXPECT_EQ(*op("delete", {{"rid", rid}, {"key", "k"}}), Json(false));
  ASSERT_TRUE(op("clear", {{"rid", rid}}).ok());
  EXPECT_EQ(*op("length", {{"rid", rid}}), Json(0));
  ASSERT_TRUE(op("reset", {{"rid", rid}}).ok());
  // clear also removed the default entry d, and reset brings it back without k.
  EXPECT_EQ(op("entries", {{"rid", rid}})->dump(), R"([["d",1]])");
  // An unknown handle is an error, unlike a missing key.
  EXPECT_FALSE(op("get", {{"rid", 999}, {"key", "k"}}).ok());
}

TEST_F(StoreTest, CorruptFileFailsLoadAndIsNeverOverwritten) {
  const std::string corrupt = "{\"state\": {\"tabs\": [1, 2";
  write_all(h.dir.path / "state.json", corrupt);
  EXPECT_FALSE(op("load", {{"path", "state.json"}}).ok());
  // A failed load leaves no handle behind through which a later save could replace the damaged
  // file.
  EXPECT_EQ(*op("get_store", {{"path", "state.json"}}), Json(nullptr));
  EXPECT_EQ(read_all(h.dir.path / "state.json"), corrupt);

  // A handle whose file turns unreadable: the reload fails and later saves are refused.
  write_all(h.dir.path / "images.json", "{\"state\": {}}");
  auto rid = load("images.json");
  write_all(h.dir.path / "images.json", "[not an object]");
  EXPECT_FALSE(op("reload", {{"rid", rid}}).ok());
  // set still works in memory after the failed reload; it is save that refuses, so the file keeps
  // its content.
  ASSERT_TRUE(op("set", {{"rid", rid}, {"key", "state"}, {"value", 1}}).ok());
  EXPECT_FALSE(op("save", {{"rid", rid}}).ok());
  EXPECT_EQ(read_all(h.dir.path / "images.json"), "[not an object]");
}

TEST_F(StoreTest, AFileNestedTooDeepFailsLoadAndIsNeverOverwritten) {
  // Valid JSON, but 100000 arrays deep. It has to be turned down with an error, without exhausting
  // the stack.
  std::string deep = "{\"state\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
  write_all(h.dir.path / "state.json", deep);
  EXPECT_FALSE(op("load", {{"path", "state.json"}}).ok());
  EXPECT_EQ(*op("get_store", {{"path", "state.json"}}), Json(nullptr));
  EXPECT_EQ(read_all(h.dir.path / "state.json"), deep);

  // As deep as a value from the page may be, a saved file loads back.
  size_t depth = kJsonDepthLimit - 2;
  Json value = 1;
  // Each round wraps the value in one more array, so a depth of 3 would give [[[1]]]. The store's
  // outer object adds one level in the file, which makes kJsonDepthLimit - 1 in all.
  for (size_t i = 0; i < depth; ++i) value = Json::array({std::move(value)});
  auto rid = load("images.json");
  ASSERT_TRUE(op("set", {{"rid", rid}, {"key", "state"}, {"value", value}}).ok());
  ASSERT_TRUE(op("save", {{"rid", rid}}).ok());
  auto again = plugins::make_store_plugin();
  EXPECT_TRUE(h.call(*again, "load", {{"path", "images.json"}}).ok());
}

TEST_F(StoreTest, RefusesNamesThatAreNotPlainFileNames) {
  // Separators of both kinds, the dot names, the empty name and an absolute path are refused. So
  // is .persisted-scope, the name under which the test below keeps its FileScope file in this same
  // folder.
  for (const char* name : {"a/b.json", "../state.json", "..", ".", "", ".persisted-scope",
                           "sub\\x.json", "/etc/passwd"}) {
    EXPECT_FALSE(op("load", {{"path", name}}).ok()) << name;
  }
  // A plain name loads even though no such file exists, and loading alone does not create one.
  EXPECT_TRUE(op("load", {{"path", "sync.json"}}).ok());
  EXPECT_TRUE(std::filesystem::is_empty(h.dir.path));
}

TEST_F(StoreTest, KilledDuringSaveNeverLeavesATruncatedFile) {
  // One MiB per save makes each write long enough for the kill to have a chance of landing inside
  // it.
  std::string big(1 << 20, 'x');
  for (int round = 0; round < 5; ++round) {
    // Carries one byte from the child to the parent once the first save is done.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child never leaves this block: its loop has no end, and SIGKILL stops it before it could
    // return into the test runner.
    if (child == 0) {
      // The child's own application: the parent's worker threads do not exist here.
      testing::FakeApp fake;
      FileScope scope(h.dir.path / ".persisted-scope");
      App app(App::Parts{&fake.context, &fake.main, &fake.runtime, &fake.events, &fake.states,
                         &scope, &fake.windows, h.dir.path, [](int) {}});
      auto own = plugins::make_store_plugin();
      // Nobody else runs the child's fake main thread, so the call pumps it until the reply has
      // arrived.
      auto call = [&](const std::string& operation, Json args) {
        auto reply = std::make_shared<testing::CapturedReply>();
        Invocation inv{"", std::move(args), "main", reply};
        (*own->operations().find(operation))(app, inv);
        while (!reply->answered()) fake.main.pump();
        return reply->value;
      };
      Json rid = call("load", {{"path", "state.json"}});
      for (int i = 0;; ++i) {
        call("set", {{"rid", rid}, {"key", "state"}, {"value", {{"i", i}, {"big", big}}}});
        call("save", {{"rid", rid}});
        if (i == 0) (void)!::write(ready[1], "x", 1);
      }
    }
    char byte;
    // Blocks until a complete save exists, so there is a file to check even in round 0. The pause
    // that follows grows from 20 ms to 48 ms over the five rounds, to hit different moments of a
    // save.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::usleep(20000 + round * 7000);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    // With exceptions turned off, broken text parses to a discarded value, which is not an object,
    // so a truncated file fails the next check.
    Json saved = Json::parse(read_all(h.dir.path / "state.json"), nullptr, false);
    ASSERT_TRUE(saved.is_object()) << "round " << round;
    EXPECT_EQ(saved["state"]["big"].get<std::string>().size(), big.size());
  }
}

}  // namespace
}  // namespace kavrin::plugin_tests
