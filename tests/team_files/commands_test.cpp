/*
 * Runs the registered team folder commands through a CommandTable, each with a FakeApp whose file
 * scope holds one temporary folder. Host builds that setup for each test, and its call helper
 * dispatches a command and hands back the captured reply. The tests cover a create, list and read
 * round trip, the refusal of roots outside the scope, and the decoding of arguments before the
 * root is looked at.
 */
#include "team_files/commands.h"

#include <gtest/gtest.h>

#include <random>

#include "support/fake_app.h"
#include "team_files/team_folder.h"

namespace kavrin::team_files {
namespace {
namespace fs = std::filesystem;
using kavrin::testing::CapturedReply;
using kavrin::testing::FakeApp;

struct Host {
  FakeApp fake;
  CommandTable table;
  fs::path base;
  Host() {
    register_commands(table);
    std::random_device random;
    base = fs::temp_directory_path() / ("kv-team-cmd-" + std::to_string(random()));
    fs::create_directories(base / "picked");
    fs::create_directories(base / "other");
    // Canonicalised after the folders exist, since canonical fails on a missing path, and before
    // allow, so scope and requests use the same link-free spelling.
    base = fs::canonical(base);
    // The sibling folder exists but stays out of scope, so its refusal cannot come from a missing
    // folder.
    fake.file_scope.allow(base / "picked", true);
  }
  ~Host() {
    std::error_code ec;
    fs::remove_all(base, ec);
  }
  std::shared_ptr<CapturedReply> call(const std::string& name, Json args) {
    auto reply = std::make_shared<CapturedReply>();
    EXPECT_TRUE(table.dispatch(fake.app, Invocation{name, std::move(args), "main", reply}));
    EXPECT_TRUE(reply->answered()) << name << " must answer on the main thread at once";
    return reply;
  }
};

TEST(TeamCommands, RoundTripInsideThePickedFolder) {
  Host host;
  const std::string root = (host.base / "picked").string();
  auto created = host.call("team_file_create",
                           {{"root", root}, {"rel", "join/m.json"}, {"text", "{\"a\":1}"}});
  ASSERT_TRUE(created->ok) << created->value;
  EXPECT_TRUE(created->value.is_null());
  EXPECT_EQ(host.call("team_dir_list", {{"root", root}, {"rel", "join"}})->value,
            Json::parse(R"(["m.json"])"));
  EXPECT_EQ(host.call("team_file_read", {{"root", root}, {"rel", "join/m.json"}})->value,
            "{\"a\":1}");
}

TEST(TeamCommands, RootsOutsideTheScopeAreRefused) {
  Host host;
  for (const fs::path& root : {host.base / "other", host.base, fs::path("/")}) {
    for (auto [name, args] : {std::pair<std::string, Json>{"team_dir_list", {{"rel", ""}}},
                              {"team_file_read", {{"rel", "x"}}},
                              {"team_file_create", {{"rel", "x"}, {"text", "t"}}}}) {
      // The loop binds copies of name and args, so setting root here doesn't carry over to the
      // next root.
      args["root"] = root.string();
      auto reply = host.call(name, args);
      EXPECT_FALSE(reply->ok) << name << " " << root;
      // An existing folder outside the scope gets the same error as a missing one.
      EXPECT_EQ(reply->value, kFolderNotFound) << name << " " << root;
    }
  }
  EXPECT_FALSE(fs::exists(host.base / "other" / "x"));
}

TEST(TeamCommands, ArgumentsAreDecodedInOrder) {
  Host host;
  // The root "/" is out of scope, yet the expected errors name rel and text: arguments are decoded
  // before the root is checked.
  struct Case {
    const char* name;
    Json args;
    const char* error;
  } const cases[] = {
      {"team_dir_list", Json::object(),
       "invalid args `root` for command `team_dir_list`: command team_dir_list missing required "
       "key root"},
      {"team_file_read",
       {{"root", "/"}, {"rel", 3}},
       "invalid args `rel` for command `team_file_read`: invalid type: integer `3`, expected a "
       "string"},
      {"team_file_create",
       {{"root", "/"}, {"rel", "x"}},
       "invalid args `text` for command `team_file_create`: command team_file_create missing "
       "required key text"},
  };
  for (const auto& c : cases) {
    auto reply = host.call(c.name, c.args);
    EXPECT_FALSE(reply->ok);
    EXPECT_EQ(reply->value, c.error);
  }
}

}  // namespace
}  // namespace kavrin::team_files
