#include <gtest/gtest.h>

#include "ai/state.h"
#include "google/state.h"
#include "lib/commands.h"
#include "quick/state.h"
#include "speech/state.h"
#include "support/fake_app.h"

namespace kavrin {
namespace {

using testing::CapturedReply;
using testing::FakeApp;

// A byte body is refused by the first argument any command reads, so a command with arguments
// answers without doing its work.
TEST(ApplicationCommands, EveryFixedCommandAnswersAByteBody) {
  FakeApp fake;
  fake.states.manage(std::make_shared<google::GoogleAuth>(), google::kGoogleAuthType);
  fake.states.manage(std::make_shared<ai::AiState>(), ai::kAiStateType);
  fake.states.manage(std::make_shared<speech::SpeechState>(), speech::kSpeechStateType);
  fake.states.manage(std::make_shared<quick::QuickState>(), quick::kQuickStateType);
  CommandTable table;
  // No desktop services: nothing here reaches them.
  register_application_commands(table, std::make_shared<quick::QuickAccess>(quick::Desktop{}));
  ASSERT_EQ(table.names().size(), 24u);
  for (const auto& name : table.names()) {
    auto reply = std::make_shared<CapturedReply>();
    ASSERT_TRUE(table.dispatch(fake.app, Invocation{name, Bytes{1}, "main", reply})) << name;
    ASSERT_TRUE(reply->wait(10000)) << name << " did not answer";
    if (reply->ok) continue;  // a command without arguments did its work
    ASSERT_TRUE(reply->value.is_string()) << name << ": " << reply->value.dump();
    std::string error = reply->value.get<std::string>();
    bool refused_body = error.find("for command `" + name + "`") != std::string::npos &&
                        error.find("bytes payload") != std::string::npos;
    bool not_built = error == "Command " + name + " is not available in this build";
    EXPECT_TRUE(refused_body || not_built) << name << ": " << error;
  }
}

}  // namespace
}  // namespace kavrin
