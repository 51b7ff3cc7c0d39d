// Replies and events from other threads reach the main thread through the one FIFO, in order.
#include <glib.h>
#include <gtest/gtest.h>

#include <thread>

#include "dispatch/arguments.h"
#include "host/main_queue_glib.h"
#include "host/responder.h"
#include "support/fake_app.h"

namespace kavrin {
namespace {

using testing::FakeApp;
using testing::ManualMainQueue;

// A worker thread answers three responders in the order 0, 1, 2; the texts stay queued until
// pump() runs them, in that order, on the test's own thread.
TEST(QueuedResponder, AnswersRunOnTheMainQueueOnceInOrder) {
  ManualMainQueue main;
  std::vector<std::string> sent;
  std::vector<std::thread::id> threads;
  int released = 0;
  {
    // The vector lives only in this block, so the test has dropped its references to the
    // responders before pump() runs; queued answers must arrive without them.
    std::vector<std::shared_ptr<QueuedResponder>> replies;
    for (int i = 0; i < 3; ++i) {
      replies.push_back(std::make_shared<QueuedResponder>(
          main,
          [&](const std::string& text) {
            sent.push_back(text);
            threads.push_back(std::this_thread::get_id());
          },
          [&] { ++released; }));
    }
    std::thread worker([&] {
      replies[0]->resolve(Json{{"b", 1}, {"a", 2}});
      replies[1]->reject("ungültige Kennung");
      // Responder 1 is already rejected, so its first answer stands: four calls give three texts.
      replies[1]->resolve("ignored: second answer");
      replies[2]->reject(Json{{"kind", "network"}, {"message", ""}});
    });
    worker.join();
    EXPECT_TRUE(sent.empty());  // nothing reaches the page off the main thread
  }
  main.pump();
  // Keys keep the order they were given in, b before a. A plain text becomes a JSON string under
  // err, while an object stays an object.
  EXPECT_EQ(sent, (std::vector<std::string>{"{\"ok\":{\"b\":1,\"a\":2}}",
                                            "{\"err\":\"ungültige Kennung\"}",
                                            "{\"err\":{\"kind\":\"network\",\"message\":\"\"}}"}));
  for (auto id : threads) EXPECT_EQ(id, std::this_thread::get_id());
  EXPECT_EQ(released, 3);
}

TEST(QueuedResponder, InvalidUtf8InAReplyIsReplacedNotThrown) {
  ManualMainQueue main;
  std::string sent;
  auto reply = std::make_shared<QueuedResponder>(main, [&](const std::string& t) { sent = t; });
  // The byte 0xFF never occurs in UTF-8; it comes out as U+FFFD, the bytes EF BF BD, and the a
  // before it is kept.
  reply->resolve(std::string("a\xff"));
  main.pump();
  EXPECT_EQ(sent, "{\"ok\":\"a\xEF\xBF\xBD\"}");
}

// Runs the default main loop until done() holds.
void run_loop_until(const std::function<bool()>& done) {
  // Each iteration may block until a source is ready, so waiting does not spin. There is no time
  // limit: a condition that never holds hangs the test.
  GMainContext* context = g_main_context_default();
  while (!done()) g_main_context_iteration(context, TRUE);
}

TEST(GlibMainQueue, PostsFromManyThreadsRunOnTheLoopInEachThreadsOrder) {
  GlibMainQueue main;
  constexpr int kThreads = 4, kPosts = 2000;
  std::vector<std::vector<int>> seen(kThreads);
  std::atomic<int> total{0};
  bool off_main = false;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPosts; ++i) {
        // t and i are copied because the work can run after the posting loop has moved on or
        // ended.
        main.post([&, t, i] {
          if (!main.on_main_thread()) off_main = true;
          seen[t].push_back(i);
          ++total;
        });
      }
    });
  }
  for (auto& thread : threads) thread.join();
  run_loop_until([&] { return total == kThreads * kPosts; });
  EXPECT_FALSE(off_main);
  // Order is promised only within one poster; how the four sequences interleave is left open.
  for (const auto& sequence : seen) {
    ASSERT_EQ(sequence.size(), static_cast<std::size_t>(kPosts));
    for (int i = 0; i < kPosts; ++i) ASSERT_EQ(sequence[i], i);
  }
}

// The inner post happens while 1 runs, when 2 is already queued, so 3 lands behind it.
TEST(GlibMainQueue, WorkPostedWhileDrainingRunsAfterwards) {
  GlibMainQueue main;
  std::vector<int> order;
  main.post([&] {
    order.push_back(1);
    main.post([&] { order.push_back(3); });
  });
  main.post([&] { order.push_back(2); });
  run_loop_until([&] { return order.size() == 3; });
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(GlibMainQueue, TaskCommandRepliesArriveOnTheMainLoop) {
  FakeApp fake;
  GlibMainQueue main;
  CommandTable table;
  table.add("keychain_get", [](CommandCall& call) -> Result<Json> {
    auto id = read_string(call, "id");
    if (!id) return id.failure();
    return Json(*id);
  });
  std::vector<std::string> answers;
  bool off_main = false;
  constexpr int kCalls = 50;
  for (int i = 0; i < kCalls; ++i) {
    auto reply = std::make_shared<QueuedResponder>(main, [&](const std::string& text) {
      if (!main.on_main_thread()) off_main = true;
      answers.push_back(text);
    });
    // Every fifth call (0, 5, ... 45) lacks the id and must fail, which gives 10 errors among 50
    // answers.
    Json args = i % 5 == 0 ? Json::object() : Json{{"id", std::to_string(i)}};
    ASSERT_TRUE(table.dispatch(fake.app, Invocation{"keychain_get", args, "main", reply}));
  }
  run_loop_until([&] { return answers.size() == kCalls; });
  EXPECT_FALSE(off_main);
  int errors = 0;
  for (const auto& text : answers) errors += text.rfind("{\"err\"", 0) == 0;
  EXPECT_EQ(errors, kCalls / 5);
}

}  // namespace
}  // namespace kavrin
