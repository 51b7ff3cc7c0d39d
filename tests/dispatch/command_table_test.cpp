/*
 * Pins down how CommandTable dispatches commands and what the argument readers return, down to the
 * exact error texts. A dispatch returns false for names the table doesn't know and leaves their
 * reply alone; for known names it answers through the shared CapturedReply, either before
 * returning or later from a worker thread, depending on the command's placement. The readers are
 * tested both on their own, with a CommandCall built by hand, and through handlers whose failure
 * becomes the reply.
 */
#include <gtest/gtest.h>

#include <thread>

#include "dispatch/arguments.h"
#include "support/fake_app.h"

namespace kavrin {
namespace {

using testing::CapturedReply;
using testing::FakeApp;

// Builds a call from the window labelled "main". The reply is shared, so the test can still look
// at it after the invocation is gone.
Invocation call(std::string name, Payload payload, std::shared_ptr<CapturedReply> reply) {
  return Invocation{std::move(name), std::move(payload), "main", reply};
}

TEST(CommandTable, NamesOutsideTheTableAreLeftToTheHost) {
  FakeApp fake;
  CommandTable table;
  table.add("quick_paste_supported", [](CommandCall&) -> Result<Json> { return Json(true); });
  // An unknown name, a registered one in upper case, and two that belong to plugins, with and
  // without the prefix: names must match exactly.
  for (const char* name : {"nope", "QUICK_PASTE_SUPPORTED", "store|load", "plugin:app|version"}) {
    auto reply = std::make_shared<CapturedReply>();
    EXPECT_FALSE(table.dispatch(fake.app, call(name, Json::object(), reply))) << name;
    // The reply has to stay untouched, because whoever gets the call next is the one to answer it.
    EXPECT_FALSE(reply->answered());
  }
}

TEST(CommandTable, AFixedCommandNobodyRegisteredSaysItIsNotAvailable) {
  FakeApp fake;
  CommandTable table;
  // Nothing is added to the table, yet dispatch accepts both names, so the set of commands is
  // fixed apart from their handlers.
  for (const char* name : {"keychain_get", "speech_status"}) {
    auto reply = std::make_shared<CapturedReply>();
    ASSERT_TRUE(table.dispatch(fake.app, call(name, Json::object(), reply))) << name;
    // There is no wait here: even keychain_get, which is placed on a worker, is refused before
    // dispatch returns when it has no handler.
    ASSERT_TRUE(reply->answered());
    EXPECT_FALSE(reply->ok);
    EXPECT_EQ(reply->value, "Command " + std::string(name) + " is not available in this build");
  }
}

TEST(CommandTable, MainCommandsAnswerBeforeReturningTasksLater) {
  FakeApp fake;
  CommandTable table;
  table.add("quick_paste_supported", [](CommandCall&) -> Result<Json> { return Json(true); });
  table.add("keychain_get", [](CommandCall& c) -> Result<Json> {
    auto id = read_string(c, "id");
    // failure() passes the reader's error on as the handler's own result, which then becomes the
    // reply.
    if (!id) return id.failure();
    return Json(*id);
  });
  auto main_reply = std::make_shared<CapturedReply>();
  ASSERT_TRUE(table.dispatch(fake.app, call("quick_paste_supported", Json::object(), main_reply)));
  // A main command has run by the time dispatch returns, so its answer can be checked at once.
  EXPECT_TRUE(main_reply->answered());
  EXPECT_EQ(main_reply->value, true);

  auto task_reply = std::make_shared<CapturedReply>();
  ASSERT_TRUE(table.dispatch(fake.app, call("keychain_get", Json{{"id", "x"}}, task_reply)));
  // A task answers from another thread, so the test waits first. It doesn't check that the reply
  // is still open after dispatch, since a quick worker may already have answered.
  ASSERT_TRUE(task_reply->wait());
  EXPECT_EQ(task_reply->value, "x");
}

TEST(ArgumentReaders, ErrorsNameKeyAndCommand) {
  FakeApp fake;
  struct Case {
    Payload payload;
    const char* expected;
  };
  // Keys are case-sensitive, so "ID" counts as missing. A null is present but has the wrong type
  // for a required string, and a bytes payload has a message of its own because it can't hold keys
  // at all.
  const Case cases[] = {
      {Json::object(),
       "invalid args `id` for command `keychain_get`: command keychain_get missing required key "
       "id"},
      {Json{{"ID", "x"}},
       "invalid args `id` for command `keychain_get`: command keychain_get missing required key "
       "id"},
      {Json{{"id", 5}},
       "invalid args `id` for command `keychain_get`: invalid type: integer `5`, expected a "
       "string"},
      {Json{{"id", nullptr}},
       "invalid args `id` for command `keychain_get`: invalid type: null, expected a string"},
      {Bytes{1, 2},
       "invalid args `id` for command `keychain_get`: command keychain_get expected a value for "
       "key id but the IPC call used a bytes payload"},
  };
  for (const auto& c : cases) {
    CommandCall command{fake.app, "keychain_get", c.payload, "main"};
    auto id = read_string(command, "id");
    // Ends the test if the reader unexpectedly succeeds, before the error is read.
    ASSERT_FALSE(id.ok());
    EXPECT_EQ(id.error(), c.expected);
  }
  // For an optional string null means absent: the read succeeds with an empty optional, where the
  // required reader above reports a wrong type.
  CommandCall absent{fake.app, "speech_status", Json{{"dir", nullptr}}, "main"};
  auto dir = read_optional_string(absent, "dir");
  ASSERT_TRUE(dir.ok());
  EXPECT_FALSE(dir->has_value());
  CommandCall wrong{fake.app, "quick_hide", Json{{"paste", "yes"}}, "main"};
  EXPECT_EQ(read_bool(wrong, "paste").error(),
            "invalid args `paste` for command `quick_hide`: invalid type: string \"yes\", expected "
            "a boolean");
}

TEST(CommandTable, EveryCommandRunsWhereItIsPlaced) {
  struct Case {
    const char* name;
    Placement placement;
  };
  // Moving a command between Main and Task has to be repeated here. Handlers placed on Main run on
  // the thread that calls dispatch, so the rest of that thread waits for them.
  const Case cases[] = {
      {"ai_models", Placement::Task},
      {"ai_chat_start", Placement::Main},
      {"ai_chat_cancel", Placement::Main},
      {"speech_status", Placement::Main},
      {"speech_devices", Placement::Main},
      {"speech_model_download", Placement::Main},
      {"speech_model_cancel", Placement::Main},
      {"speech_model_remove", Placement::Main},
      {"speech_record_start", Placement::Task},
      {"speech_record_stop", Placement::Task},
      {"speech_record_cancel", Placement::Main},
      {"keychain_available", Placement::Task},
      {"keychain_get", Placement::Task},
      {"keychain_set", Placement::Task},
      {"keychain_delete", Placement::Task},
      {"quick_configure", Placement::Main},
      {"quick_hide", Placement::Main},
      {"quick_open_main", Placement::Main},
      {"quick_paste_supported", Placement::Main},
      {"team_dir_list", Placement::Main},
      {"team_file_read", Placement::Main},
      {"team_file_create", Placement::Main},
      {"google_auth_start", Placement::Main},
      {"google_auth_wait", Placement::Task},
  };
  FakeApp fake;
  CommandTable table;
  // The test's own thread stands for the main thread; handlers compare against this id to report
  // where they ran.
  const auto caller = std::this_thread::get_id();
  for (const auto& c : cases) {
    // Checked before the handler is added, so the placement comes from the name and not from the
    // registration.
    ASSERT_EQ(table.placement(c.name), c.placement) << c.name;
    table.add(c.name, [caller](CommandCall&) -> Result<Json> {
      return Json(std::this_thread::get_id() == caller ? "main" : "worker");
    });
  }
  for (const auto& c : cases) {
    auto reply = std::make_shared<CapturedReply>();
    ASSERT_TRUE(table.dispatch(fake.app, call(c.name, Json::object(), reply)));
    if (c.placement == Placement::Main) {
      // Only main commands must be answered at this point; a task may or may not have finished, so
      // nothing is claimed about it.
      EXPECT_TRUE(reply->answered()) << c.name;
    }
    ASSERT_TRUE(reply->wait()) << c.name;
    EXPECT_EQ(reply->value, c.placement == Placement::Main ? "main" : "worker") << c.name;
  }
  // An unknown name has no placement, which tests as false; a different capital letter is enough
  // to make it unknown.
  EXPECT_FALSE(table.placement("Ai_models"));
  EXPECT_FALSE(table.placement("plugin:app|version"));
}

TEST(CommandTable, ArgumentErrorsOfTasksAreTheirReply) {
  FakeApp fake;
  CommandTable table;
  table.add("google_auth_wait", [](CommandCall& c) -> Result<Json> {
    auto state = read_string(c, "expectedState");
    if (!state) return state.failure();
    return Json(*state);
  });
  auto reply = std::make_shared<CapturedReply>();
  // The payload spells the key expected_state while the handler asks for expectedState. Spellings
  // are not converted, so the key counts as missing, and dispatch still returns true because the
  // command itself was found.
  ASSERT_TRUE(
      table.dispatch(fake.app, call("google_auth_wait", Json{{"expected_state", "s"}}, reply)));
  ASSERT_TRUE(reply->wait());
  EXPECT_FALSE(reply->ok);
  EXPECT_EQ(reply->value,
            "invalid args `expectedState` for command `google_auth_wait`: command google_auth_wait "
            "missing required key expectedState");
}

TEST(ArgumentReaders, EachReaderAsATable) {
  FakeApp fake;
  auto make = [&](const char* name, Payload payload) {
    return CommandCall{fake.app, name, std::move(payload), "main"};
  };
  struct Case {
    const char* label;
    std::function<Json(FakeApp&)> read;
    Json expected;  // the value, or {"error": text}
  };
  // Turns a failed read into the same shape as the expected entries. An unexpected success becomes
  // null, which differs from each error object, so the comparison fails instead of reading an
  // error that isn't there.
  auto error_of = [](auto result) -> Json {
    if (result.ok()) return nullptr;
    return Json{{"error", result.error()}};
  };
  const Case cases[] = {
      {"optional string given",
       [&](FakeApp&) {
         auto c = make("speech_status", Json{{"dir", "/x"}});
         return Json(read_optional_string(c, "dir")->value());
       },
       "/x"},
      {"optional string missing",
       [&](FakeApp&) {
         auto c = make("speech_status", Json::object());
         return Json(read_optional_string(c, "dir")->has_value());
       },
       false},
      {"optional string wrong type",
       [&](FakeApp&) {
         // Optional covers a missing key or null only; a value of the wrong type is still an
         // error.
         auto c = make("speech_status", Json{{"dir", 5}});
         return error_of(read_optional_string(c, "dir"));
       },
       Json{{"error",
             "invalid args `dir` for command `speech_status`: invalid type: integer `5`, expected "
             "a string"}}},
      {"bool missing",
       [&](FakeApp&) {
         auto c = make("quick_hide", Json::object());
         return error_of(read_bool(c, "paste"));
       },
       Json{{"error",
             "invalid args `paste` for command `quick_hide`: command quick_hide missing required "
             "key paste"}}},
      {"bool from bytes",
       [&](FakeApp&) {
         // Even an empty bytes payload is reported as bytes, not as a missing key.
         auto c = make("quick_hide", Bytes{});
         return error_of(read_bool(c, "paste"));
       },
       Json{{"error",
             "invalid args `paste` for command `quick_hide`: command quick_hide expected a value "
             "for key paste but the IPC call used a bytes payload"}}},
      {"value missing",
       [&](FakeApp&) {
         auto c = make("quick_configure", Json{{"Labels", Json::array()}});
         return error_of(read_value(c, "labels"));
       },
       Json{{"error",
             "invalid args `labels` for command `quick_configure`: command quick_configure "
             "missing required key labels"}}},
      {"value null is kept for the caller",
       [&](FakeApp&) {
         // read_value takes null as a value and succeeds, unlike read_string, so the caller has to
         // deal with it.
         auto c = make("quick_configure", Json{{"labels", nullptr}});
         return Json(read_value(c, "labels").value()->is_null());
       },
       true},
      {"optional value missing is null",
       [&](FakeApp&) {
         // Here a missing key reads as null, so a caller that uses this reader can't tell the two
         // apart by the value.
         auto c = make("ai_models", Json{{"baseUrl", "x"}});
         return Json(read_optional_value(c, "api").value()->is_null());
       },
       true},
      {"arguments not an object count as missing",
       [&](FakeApp&) {
         // The array contains the text "id", but as an element and not as a key, so the key is
         // reported missing.
         auto c = make("keychain_get", Json::array({"id"}));
         return error_of(read_string(c, "id"));
       },
       Json{{"error",
             "invalid args `id` for command `keychain_get`: command keychain_get missing "
             "required key id"}}},
  };
  // Each reader runs only here, and the label tells which row failed.
  for (const auto& c : cases) EXPECT_EQ(c.read(fake), c.expected) << c.label;
}

TEST(IdRule, LettersDigitsDashUnderscoreUpTo64) {
  EXPECT_TRUE(valid_id("a"));
  // Together with the 65 characters refused below this fixes the limit from both sides.
  EXPECT_TRUE(valid_id(std::string(64, 'x')));
  EXPECT_TRUE(valid_id("Ab-9_z"));
  EXPECT_FALSE(valid_id(""));
  EXPECT_FALSE(valid_id(std::string(65, 'x')));
  EXPECT_FALSE(valid_id("a.b"));
  // Only ASCII letters count, so an accented one is refused.
  EXPECT_FALSE(valid_id("ä"));
  EXPECT_FALSE(valid_id("a b"));
}

}  // namespace
}  // namespace kavrin
