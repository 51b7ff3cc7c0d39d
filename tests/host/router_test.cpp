/*
 * Sends calls through a Router and checks who answers them: a plugin, the application's command
 * handler, the test handler or the router's own refusal. The Routing fixture wires one recording
 * plugin and one recording command handler to a fake application, so a test sees both the answer
 * and which handler was reached. Trust and the granted operations are settled before a plugin is
 * asked. Two helpers are tested beside the router: the one that lists grants nobody handles, and
 * the one that decides from window and address whether a caller is trusted.
 */
#include "host/router.h"

#include <gtest/gtest.h>

#include "support/fake_app.h"

namespace kavrin {
namespace {

using testing::CapturedReply;
using testing::FakeApp;

// Knows load, which it records and answers, and unused_here, which it declares unsupported. It
// does not know unknown_here, so the three ways a granted operation can end are all covered.
class RecordingPlugin : public Plugin {
 public:
  RecordingPlugin() {
    operations_
        .add("load",
             [this](App&, Invocation& call) {
               // The window is recorded with the operation so that a test can tell which caller
               // the plugin saw.
               calls.push_back("load@" + call.window);
               call.reply->resolve("handled load");
             })
        .unsupported("unused_here");
  }
  std::string_view name() const override { return "store"; }
  const OperationTable& operations() const override { return operations_; }
  std::vector<std::string> calls;

 private:
  OperationTable operations_;
};

class Routing : public ::testing::Test {
 protected:
  Routing() {
    // plugin:fs|exists is granted although no plugin named fs is registered.
    fake_.context.allowed_operations = {"plugin:store|load", "plugin:store|unknown_here",
                                        "plugin:store|unused_here", "plugin:fs|exists"};
    fake_.context.capability_windows = {"main", "quick"};
    auto plugin = std::make_unique<RecordingPlugin>();
    // The raw pointer is taken before ownership moves into plugins_; it stays valid as long as the
    // vector holds the plugin.
    plugin_ = plugin.get();
    plugins_.push_back(std::move(plugin));
  }

  // Routes one call and returns its answer: the value, or "error: <text>".
  std::string route(const std::string& name, bool trusted, std::string window = "main") {
    auto reply = std::make_shared<CapturedReply>();
    router_.route(Invocation{name, Json::object(), window, reply}, trusted);
    // Nothing is waited for: the handlers here answer before route() returns, so a missing answer
    // shows up as a text of its own.
    if (!reply->answered()) return "unanswered";
    return (reply->ok ? "" : "error: ") + reply->value.get<std::string>();
  }

  FakeApp fake_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  RecordingPlugin* plugin_;
  std::vector<std::string> commands_;
  // Declared last because its initialiser uses fake_ and plugins_. plugins_ is still empty at that
  // point and is filled in the constructor's body, so the router has to work on the vector itself.
  Router router_{fake_.app, plugins_, [this](App&, Invocation&& call) {
                   // Recorded before the handler decides, so refused names such as nope show up
                   // too. Returning false leaves the "not found" answer to the router.
                   commands_.push_back(call.name);
                   if (call.name != "quick_paste_supported") return false;
                   call.reply->resolve("command ran");
                   return true;
                 }};
};

TEST_F(Routing, CallsAreRoutedOrRefused) {
  struct Case {
    const char* name;
    bool trusted;
    const char* expected;
  };
  const Case cases[] = {
      {"plugin:store|load", true, "handled load"},
      {"quick_paste_supported", true, "command ran"},
      {"nope", true, "error: Command nope not found"},
      {"store|load", true, "error: Command store|load not found"},
      // Outside the capability, even though the plugin has it.
      {"plugin:store|secret", true, "error: plugin:store|secret not allowed"},
      {"plugin:global-shortcut|register", true,
       "error: plugin:global-shortcut|register not allowed"},
      // Granted, but no plugin (yet) or the plugin lacks the operation.
      {"plugin:fs|exists", true, "error: Command plugin:fs|exists not found"},
      {"plugin:store|unknown_here", true, "error: Command plugin:store|unknown_here not found"},
      // Listed, but nothing in the application calls it.
      {"plugin:store|unused_here", true, "error: plugin:store|unused_here is not supported"},
      // An untrusted page gets nothing.
      {"plugin:store|load", false, "error: plugin:store|load not allowed"},
      {"quick_paste_supported", false, "error: quick_paste_supported not allowed"},
      {"nope", false, "error: nope not allowed"},
  };
  for (const auto& c : cases) EXPECT_EQ(route(c.name, c.trusted), c.expected) << c.name;
  EXPECT_EQ(plugin_->calls, (std::vector<std::string>{"load@main"}));
  // The command handler saw only trusted names without the plugin: prefix. Untrusted calls stopped
  // earlier, which is also why load was recorded once though it was called twice.
  EXPECT_EQ(commands_, (std::vector<std::string>{"quick_paste_supported", "nope", "store|load"}));
}

TEST_F(Routing, PluginSeesTheCallingWindow) {
  EXPECT_EQ(route("plugin:store|load", true, "quick"), "handled load");
  EXPECT_EQ(plugin_->calls.back(), "load@quick");
}

TEST_F(Routing, TestCallsNeedATestHandler) {
  EXPECT_EQ(route("test:eval", true), "error: Command test:eval not found");
  // This router has an empty command handler, so the answer can only come from the test handler.
  Router with_hooks(fake_.app, plugins_, {}, [](App&, Invocation& call) {
    if (call.name != "test:eval") return false;
    call.reply->resolve("evaluated");
    return true;
  });
  auto reply = std::make_shared<CapturedReply>();
  with_hooks.route(Invocation{"test:eval", Json::object(), "main", reply}, true);
  EXPECT_EQ(reply->value, "evaluated");
}

TEST_F(Routing, GrantedOperationsWithoutAHandlerAreFound) {
  // unused_here is missing from the result because declaring an operation unsupported counts as
  // handling it. The expected names are in alphabetical order, not in the order of the grants.
  EXPECT_EQ(granted_without_handler(fake_.context, plugins_),
            (std::vector<std::string>{"plugin:fs|exists", "plugin:store|unknown_here"}));
  fake_.context.allowed_operations = {"plugin:store|load", "plugin:store|unused_here"};
  EXPECT_TRUE(granted_without_handler(fake_.context, plugins_).empty());
  // A name without the plugin form never matches.
  fake_.context.allowed_operations = {"plugin:store", "store|load"};
  EXPECT_EQ(granted_without_handler(fake_.context, plugins_).size(), 2u);
}

TEST(TrustedCaller, OnlyTheTwoWindowsOnTheEmbeddedOrigin) {
  AppContext context;
  context.capability_windows = {"main", "quick"};
  struct Case {
    const char* window;
    const char* uri;
    bool trusted;
  };
  // Window and origin must both fit. A path or fragment does not matter, but the host must match
  // whole: localhost.example.com merely starts with the right name.
  const Case cases[] = {
      {"main", "kavrin://localhost/index.html", true},
      {"quick", "kavrin://localhost/index.html#quick", true},
      {"main", "kavrin://localhost/", true},
      {"other", "kavrin://localhost/index.html", false},
      {"main", "https://example.com/", false},
      {"main", "kavrin://localhost.example.com/", false},
      {"quick", "about:blank", false},
      {"main", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trusted_caller(context, c.window, c.uri), c.trusted) << c.window << " " << c.uri;
  }
}

}  // namespace
}  // namespace kavrin
