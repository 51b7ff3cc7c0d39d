/*
 * Covers the way of an event to the pages: which windows listen on a channel, the script text that
 * carries an event, and the order in which the bus delivers. Registry and script tests are plain
 * calls with exact results. The bus test uses a hand-pumped main queue and a recording sink, so it
 * can look before and after delivery.
 */
#include "host/listeners.h"

#include <gtest/gtest.h>

#include "host/events.h"
#include "support/fake_app.h"

namespace kavrin {
namespace {

using Windows = std::vector<std::string>;

TEST(Listeners, DeliverOncePerListeningWindowAndTarget) {
  ListenerRegistry registry;
  registry.listen("main", "ai://1", 1);
  registry.listen("main", "ai://1", 2);
  registry.listen("quick", "ai://1", 1);
  registry.listen("quick", "quick-show", 3);
  // An empty target means every listening window. "main" has two handlers on this channel but
  // appears once, so its page gets the event a single time.
  EXPECT_EQ(registry.windows_for("", "ai://1"), (Windows{"main", "quick"}));
  EXPECT_EQ(registry.windows_for("quick", "ai://1"), (Windows{"quick"}));
  EXPECT_EQ(registry.windows_for("", "quick-show"), (Windows{"quick"}));
  EXPECT_EQ(registry.windows_for("main", "quick-show"), Windows{});
  EXPECT_EQ(registry.windows_for("", "ai://2"), Windows{});
}

TEST(Listeners, ChannelStaysWhileAHandlerRemains) {
  ListenerRegistry registry;
  registry.listen("main", "kavrin://close-requested", 1);
  registry.listen("main", "kavrin://close-requested", 2);
  // Handlers are told apart by their number, so removing 1 leaves 2 and the channel stays
  // registered.
  registry.unlisten("main", "kavrin://close-requested", 1);
  EXPECT_TRUE(registry.has("main", "kavrin://close-requested"));
  registry.unlisten("main", "kavrin://close-requested", 2);
  EXPECT_FALSE(registry.has("main", "kavrin://close-requested"));
  registry.unlisten("main", "never", 9);  // harmless
}

TEST(Listeners, ANewPageStartsWithoutListeners) {
  ListenerRegistry registry;
  registry.listen("main", "a", 1);
  registry.listen("quick", "a", 1);
  // Clearing touches one window only; the listener of "quick" on the same channel must remain.
  registry.clear("main");
  EXPECT_EQ(registry.windows_for("", "a"), (Windows{"quick"}));
}

TEST(Listeners, EventScriptQuotesTheChannel) {
  // The payload goes into the script as it is, so it must already be JSON text. Only the channel
  // is quoted here.
  EXPECT_EQ(event_script("ai://x", "{\"n\":1}"),
            "window.__kavrinEvent&&window.__kavrinEvent(\"ai://x\",{\"n\":1});");
}

TEST(Listeners, BatchScriptIsOneCallWithOneJsonArgument) {
  EXPECT_EQ(event_batch_script("ai://x", {R"({"n":1})", R"("two")"}),
            R"(__kavrinEvents(["ai://x",[{"n":1},"two"]]);)");
  // The entry it calls hands each event on as the single-event script would.
  EXPECT_NE(event_batch_entry().find("window.__kavrinEvents="), std::string_view::npos);
  EXPECT_NE(event_batch_entry().find("window.__kavrinEvent;"), std::string_view::npos);
}

TEST(Events, BatchesKeepTheirPlaceAmongSingleEvents) {
  testing::ManualMainQueue main;
  auto sink = std::make_shared<testing::RecordingSink>();
  EventBus bus(main, sink);
  ASSERT_TRUE(bus.emit("ai://1", Json("a")));
  ASSERT_TRUE(bus.emit_all("ai://1", {R"("b")", R"({"t":"c"})"}));
  // An empty batch counts as success but adds no event, as the list of four payloads below shows.
  ASSERT_TRUE(bus.emit_all("ai://1", {}));
  ASSERT_TRUE(bus.emit_to("main", "ai://1", Json("d")));
  // The space makes the channel name invalid. The call reports failure, and its "x" must not turn
  // up among the payloads.
  EXPECT_FALSE(bus.emit_all("bad name", {R"("x")"}));
  EXPECT_TRUE(sink->events.empty());  // nothing before the main loop runs
  main.pump();
  std::vector<std::string> payloads;
  for (const auto& event : sink->events) payloads.push_back(event.payload);
  // Batched events arrive one by one, between the single events emitted before and after them.
  EXPECT_EQ(payloads, (std::vector<std::string>{R"("a")", R"("b")", R"({"t":"c"})", R"("d")"}));
  EXPECT_EQ(sink->events.back().target, "main");
}

}  // namespace
}  // namespace kavrin
