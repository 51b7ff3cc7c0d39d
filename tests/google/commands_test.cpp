/*
 * Drives the google_auth_start and google_auth_wait commands through a command table, with a fake
 * app around them and raw loopback requests playing the browser. A typical test builds its own
 * Host, starts a listener to learn its port, dispatches a wait and then sends the redirect to that
 * port. The wait is answered later from another thread, so its reply must be waited for before ok
 * or value is read.
 */
#include "google/commands.h"

#include <gtest/gtest.h>

#include <thread>

#include "google/browser.h"
#include "google/state.h"
#include "support/fake_app.h"

namespace kavrin::google {
namespace {
using kavrin::testing::CapturedReply;
using kavrin::testing::FakeApp;

struct Host {
  FakeApp fake;
  CommandTable table;
  // Shared with the app's managed states, so a test can look at the listener, under the mutex,
  // while a command is running.
  std::shared_ptr<GoogleAuth> auth = std::make_shared<GoogleAuth>();
  Host() {
    register_commands(table);
    fake.states.manage(auth, kGoogleAuthType);
  }
  std::shared_ptr<CapturedReply> call(const std::string& name, Json args = Json::object()) {
    auto reply = std::make_shared<CapturedReply>();
    EXPECT_TRUE(table.dispatch(fake.app, Invocation{name, std::move(args), "main", reply}));
    return reply;
  }
  // The reply is read without wait(), so this relies on the command answering inside dispatch. The
  // value is the port number.
  unsigned short start() {
    auto reply = call("google_auth_start");
    EXPECT_TRUE(reply->answered()) << "google_auth_start answers at once";
    EXPECT_TRUE(reply->ok) << reply->value;
    return reply->value.get<unsigned short>();
  }
};

TEST(GoogleCommands, WaitWithoutAListenerFailsAtOnce) {
  Host host;
  auto reply = host.call("google_auth_wait", {{"expectedState", "s"}});
  ASSERT_TRUE(reply->wait());
  EXPECT_FALSE(reply->ok);
  EXPECT_EQ(reply->value, "io");
}

TEST(GoogleCommands, ASecondStartClosesTheFirstPortAndTheWaitUsesTheSecond) {
  Host host;
  unsigned short first = host.start();
  unsigned short second = host.start();
  EXPECT_NE(first, second);
  EXPECT_TRUE(testing::refused(first));
  auto reply = host.call("google_auth_wait", {{"expectedState", "s1"}});
  // Must come after the wait is dispatched: get() blocks until the connection is closed, and
  // before a wait runs nothing would answer it.
  testing::get(second, "/?code=c-1&state=s1");
  ASSERT_TRUE(reply->wait());
  EXPECT_TRUE(reply->ok) << reply->value;
  EXPECT_EQ(reply->value, "c-1");
  // The wait took the listener: another wait has none.
  auto again = host.call("google_auth_wait", {{"expectedState", "s1"}});
  ASSERT_TRUE(again->wait());
  EXPECT_EQ(again->value, "io");
}

TEST(GoogleCommands, AnArgumentErrorLeavesTheListenerInPlace) {
  Host host;
  unsigned short port = host.start();
  // A missing, a numeric and a null value must all be refused before the listener is taken out.
  // Otherwise the valid wait below would find none and report "io" instead of "denied".
  for (Json args : {Json::object(), Json{{"expectedState", 5}}, Json{{"expectedState", nullptr}}}) {
    auto reply = host.call("google_auth_wait", args);
    ASSERT_TRUE(reply->wait());
    EXPECT_FALSE(reply->ok);
    EXPECT_NE(reply->value.get<std::string>().find("expectedState"), std::string::npos)
        << reply->value;
  }
  auto reply = host.call("google_auth_wait", {{"expectedState", "s1"}});
  testing::get(port, "/?error=access_denied");
  ASSERT_TRUE(reply->wait());
  EXPECT_EQ(reply->value, "denied");
}

TEST(GoogleCommands, AStartDuringAWaitGoesToTheNextWait) {
  Host host;
  unsigned short first = host.start();
  auto running = host.call("google_auth_wait", {{"expectedState", "a"}});
  // The task takes the listener out once it runs.
  auto taken = [&] {
    std::lock_guard lock(host.auth->mutex);
    return !host.auth->listener;
  };
  // Polls for about a second at most (500 rounds of 2 ms). A second start before the task owns the
  // first listener would close that port, and the first wait would lose it.
  for (int i = 0; i < 500 && !taken(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  unsigned short second = host.start();
  auto next = host.call("google_auth_wait", {{"expectedState", "b"}});
  // Sent in reverse order, so a mix-up between the two listeners would show as swapped codes.
  testing::get(second, "/?code=2&state=b");
  testing::get(first, "/?code=1&state=a");
  ASSERT_TRUE(running->wait());
  ASSERT_TRUE(next->wait());
  EXPECT_EQ(running->value, "1");
  EXPECT_EQ(next->value, "2");
}

}  // namespace
}  // namespace kavrin::google
