/*
 * Registers the keychain commands in a table of their own and sends calls through it to a fake
 * application. Each helper waits for the reply, whichever thread it comes from, and reports an
 * unexpected outcome.
 */
#pragma once

#include <memory>

#include "keychain/commands.h"
#include "support/fake_app.h"

namespace kavrin::keychain {

struct KeychainHarness {
  KeychainHarness() { register_commands(table); }

  // Sends one command and waits for its answer.
  std::shared_ptr<testing::CapturedReply> call(const std::string& name,
                                               Json args = Json::object()) {
    auto reply = std::make_shared<testing::CapturedReply>();
    EXPECT_TRUE(table.dispatch(fake.app, Invocation{name, std::move(args), "main", reply}));
    // Expectations do not stop the test: after 30 seconds without an answer, the unanswered reply
    // is still returned.
    EXPECT_TRUE(reply->wait(30000)) << name;
    return reply;
  }
  Json ok(const std::string& name, Json args = Json::object()) {
    auto reply = call(name, std::move(args));
    EXPECT_TRUE(reply->ok) << name << " " << reply->value;
    return reply->value;
  }
  Json rejected(const std::string& name, Json args = Json::object()) {
    auto reply = call(name, std::move(args));
    EXPECT_FALSE(reply->ok) << name << " " << reply->value;
    return reply->value;
  }

  testing::FakeApp fake;
  CommandTable table;
};

}  // namespace kavrin::keychain
