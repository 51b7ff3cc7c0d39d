/*
 * Checks the command table, the argument readers and the id rule, each without a page or a real
 * service. Table tests dispatch an invocation and look at the captured reply: some commands have
 * answered when dispatch returns, others must be waited for. Reader tests build a CommandCall by
 * hand, since the readers need only its payload and the command's name for the error text.
 */
#include "lib/commands.h"

#include <gtest/gtest.h>

#include "support/fake_app.h"

namespace kavrin {
namespace {

using testing::CapturedReply;
using testing::FakeApp;

// The caller keeps its own pointer to the reply and reads the answer from it after dispatch.
Invocation call(std::string name, Payload payload, std::shared_ptr<CapturedReply> reply) {
  return Invocation{std::move(name), std::move(payload), "main", reply};
}

TEST(CommandTable, UnknownOrUnregisteredNamesAreNotHandled) {
  FakeApp fake;
  CommandTable table;
  table.add("quick_paste_supported", [](CommandCall&) -> Result<Json> { return Json(true); });
  // Names are matched with their case, and a false result leaves the reply unanswered so that the
  // caller can still answer.
  for (const char* name : {"nope", "QUICK_PASTE_SUPPORTED", "store|load", "keychain_get"}) {
    auto reply = std::make_shared<CapturedReply>();
    EXPECT_FALSE(table.dispatch(fake.app, call(name, Json::object(), reply))) << name;
    EXPECT_FALSE(reply->answered());
  }
  EXPECT_EQ(command_not_found("nope"), "Command nope not found");
}

TEST(CommandTable, MainCommandsAnswerBeforeReturningTasksLater) {
  FakeApp fake;
  CommandTable table;
  table.add("quick_paste_supported", [](CommandCall&) -> Result<Json> { return Json(true); });
  table.add("keychain_get", [](CommandCall& c) -> Result<Json> {
    auto id = read_string(c, "id");
    if (!id) return id.failure();
    return Json(*id);
  });
  auto main_reply = std::make_shared<CapturedReply>();
  ASSERT_TRUE(table.dispatch(fake.app, call("quick_paste_supported", Json::object(), main_reply)));
  // No waiting here: this command must have answered by the time dispatch returns, whereas the one
  // below may answer later.
  EXPECT_TRUE(main_reply->answered());
  EXPECT_EQ(main_reply->value, true);

  auto task_reply = std::make_shared<CapturedReply>();
  ASSERT_TRUE(table.dispatch(fake.app, call("keychain_get", Json{{"id", "x"}}, task_reply)));
  ASSERT_TRUE(task_reply->wait());
  EXPECT_EQ(task_reply->value, "x");
}

TEST(ArgumentReaders, ErrorsNameKeyAndCommand) {
  FakeApp fake;
  struct Case {
    Payload payload;
    const char* expected;
  };
  // Keys are case-sensitive, so ID does not count as id. A null is a value of the wrong type here,
  // not a missing key.
  const Case cases[] = {
      {Json::object(),
       "invalid args `id` for command `keychain_get`: command keychain_get missing required key id"},
      {Json{{"ID", "x"}},
       "invalid args `id` for command `keychain_get`: command keychain_get missing required key id"},
      {Json{{"id", 5}},
       "invalid args `id` for command `keychain_get`: invalid type: integer `5`, expected a string"},
      {Json{{"id", nullptr}},
       "invalid args `id` for command `keychain_get`: invalid type: null, expected a string"},
      {Bytes{1, 2},
       "invalid args `id` for command `keychain_get`: command keychain_get expected a value for "
       "key id but the IPC call used a bytes payload"},
  };
  for (const auto& c : cases) {
    CommandCall command{fake.app, "keychain_get", c.payload, "main"};
    auto id = read_string(command, "id");
    ASSERT_FALSE(id.ok());
    EXPECT_EQ(id.error(), c.expected);
  }
  CommandCall absent{fake.app, "speech_status", Json{{"dir", nullptr}}, "main"};
  // For an optional argument, null means no value and is no error, unlike in read_string.
  auto dir = read_optional_string(absent, "dir");
  ASSERT_TRUE(dir.ok());
  EXPECT_FALSE(dir->has_value());
  CommandCall wrong{fake.app, "quick_hide", Json{{"paste", "yes"}}, "main"};
  EXPECT_EQ(read_bool(wrong, "paste").error(),
            "invalid args `paste` for command `quick_hide`: invalid type: string \"yes\", expected "
            "a boolean");
}

// Both ends of the length are covered: 1 and 64 characters pass, 0 and 65 do not.
TEST(IdRule, LettersDigitsDashUnderscoreUpTo64) {
  EXPECT_TRUE(valid_id("a"));
  EXPECT_TRUE(valid_id(std::string(64, 'x')));
  EXPECT_TRUE(valid_id("Ab-9_z"));
  EXPECT_FALSE(valid_id(""));
  EXPECT_FALSE(valid_id(std::string(65, 'x')));
  EXPECT_FALSE(valid_id("a.b"));
  EXPECT_FALSE(valid_id("ä"));
  EXPECT_FALSE(valid_id("a b"));
}

}  // namespace
}  // namespace kavrin
