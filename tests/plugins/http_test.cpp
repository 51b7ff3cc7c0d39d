/*
 * Tests the HTTP plugin against a local HTTPS server that can echo, redirect, stall or send huge
 * bodies. A request takes three calls: fetch checks it and returns an id, fetch_send returns the
 * head together with a second id, and fetch_read_body takes that second id. The tests follow this
 * path to check the allow list, redirects, credentials, time limits, the size limit and
 * cancelling. Most share the fixture's plugin, whose idle limit is long enough to stay out of the
 * way.
 */
#include "host/plugins/http.h"

#include <fstream>
#include <future>

#include "harness.h"
#include "https_server.h"

namespace kavrin::plugin_tests {
namespace {

class HttpTest : public ::testing::Test {
 protected:
  // The server works in the harness's temporary folder, so h must be declared before it. Just the
  // server's default authority is allowed here, which makes "localhost" a foreign host although it
  // reaches the same server.
  HttpTest() : server(h.dir.path) {
    h.fake.context.http_allow = {{"https", server.authority(), ""}};
    plugin = make(std::chrono::milliseconds(30000));
  }
  // The server's own CA bundle is passed along so that its certificate can be verified.
  std::unique_ptr<Plugin> make(std::chrono::milliseconds idle) {
    plugins::HttpOptions options;
    options.idle_timeout = idle;
    options.ca_bundle = server.ca_bundle;
    return plugins::make_http_plugin(options);
  }
  // Performs the first step only. Entries in extra replace the defaults of the same name, so a
  // test states just what differs.
  Result<Json> fetch(Plugin& p, const std::string& url, Json extra = Json::object()) {
    Json config = {{"method", "GET"},
                   {"url", url},
                   {"headers", Json::array()},
                   {"data", nullptr},
                   {"connectTimeout", 15000}};
    for (const auto& [key, value] : extra.items()) config[key] = value;
    return h.call(p, "fetch", {{"clientConfig", config}});
  }
  Harness h;
  HttpsServer server;
  std::unique_ptr<Plugin> plugin;
};

TEST_F(HttpTest, RequestHeadAndBodyThroughTheAllowList) {
  auto rid = fetch(*plugin, server.origin() + "/hello");
  ASSERT_TRUE(rid.ok()) << rid.error();
  auto head = h.call(*plugin, "fetch_send", {{"rid", *rid}});
  ASSERT_TRUE(head.ok()) << head.error();
  EXPECT_EQ((*head)["status"], 200);
  EXPECT_EQ((*head)["statusText"], "OK");
  EXPECT_EQ((*head)["url"], server.origin() + "/hello");
  // Headers are a list of [name, value] pairs, not an object, so the pair is searched for as a
  // whole.
  EXPECT_NE(std::find((*head)["headers"].begin(), (*head)["headers"].end(),
                      Json::array({"X-Test", "yes"})),
            (*head)["headers"].end());
  EXPECT_EQ(*h.call(*plugin, "fetch_read_body", {{"rid", (*head)["rid"]}}), Json("hello"));

  auto post = fetch(*plugin, server.origin() + "/echo",
                    {{"method", "POST"},
                     {"headers", Json::array({Json::array({"X-Echo", "v1"})})},
                     {"data", "body ü"}});
  ASSERT_TRUE(post.ok());
  auto echo = h.call(*plugin, "fetch_send", {{"rid", *post}});
  ASSERT_TRUE(echo.ok()) << echo.error();
  // The echo consists of the method, the X-Echo header and the body, joined by spaces.
  EXPECT_EQ(*h.call(*plugin, "fetch_read_body", {{"rid", (*echo)["rid"]}}), Json("POST v1 body ü"));
}

TEST_F(HttpTest, RefusesOtherHostsPlainHttpAndBadHeaders) {
  // Control case: the same header with a harmless value is accepted, so the refusals below come
  // from what each one changes.
  EXPECT_TRUE(fetch(*plugin, server.origin() + "/hello",
                    {{"headers", Json::array({Json::array({"X-Echo", "fine"})})}})
                  .ok());
  EXPECT_FALSE(fetch(*plugin, server.origin("localhost") + "/hello").ok());
  EXPECT_FALSE(fetch(*plugin, "http://" + server.authority() + "/hello").ok());
  // A line break in the value would end the header early and let the rest pass as a header of its
  // own.
  EXPECT_FALSE(fetch(*plugin, server.origin() + "/hello",
                     {{"headers", Json::array({Json::array({"X-Echo", "a\r\nX-Injected: 1"})})}})
                   .ok());
  EXPECT_FALSE(fetch(*plugin, server.origin() + "/hello",
                     {{"headers", Json::array({Json::array({"Bad Name", "a"})})}})
                   .ok());
}

TEST_F(HttpTest, EveryRedirectHopMustBeOnTheAllowList) {
  struct Case {
    std::string target;
    bool followed;
  } cases[] = {
      {server.origin() + "/hello", true},
      {server.origin("localhost") + "/hello", false},
      {"http://" + server.authority() + "/hello", false},
  };
  for (const auto& c : cases) {
    // The first address is allowed, so fetch succeeds in all three cases; a forbidden target shows
    // up during fetch_send, when the redirect is met.
    auto rid = fetch(*plugin, server.origin() + "/redirect?to=" + c.target);
    ASSERT_TRUE(rid.ok());
    auto head = h.call(*plugin, "fetch_send", {{"rid", *rid}});
    ASSERT_EQ(head.ok(), c.followed) << c.target;
    if (!c.followed) {
      EXPECT_NE(head.error().get<std::string>().find("not allowed"), std::string::npos);
      continue;
    }
    EXPECT_EQ((*head)["url"], c.target);
    EXPECT_EQ(*h.call(*plugin, "fetch_read_body", {{"rid", (*head)["rid"]}}), Json("hello"));
  }
  // 303 continues as a GET without the body.
  auto rid = fetch(*plugin, server.origin() + "/see-other", {{"method", "POST"}, {"data", "x"}});
  auto head = h.call(*plugin, "fetch_send", {{"rid", *rid}});
  ASSERT_TRUE(head.ok());
  // The two spaces are the separators around an empty X-Echo and an empty body, so the "x" that
  // was posted is gone.
  EXPECT_EQ(*h.call(*plugin, "fetch_read_body", {{"rid", (*head)["rid"]}}), Json("GET  "));
}

TEST_F(HttpTest, CredentialsStayWithTheirOrigin) {
  // Both names are allowed in this test, so the redirect is followed in each case and the outcome
  // depends on the credentials alone.
  h.fake.context.http_allow.push_back({"https", "localhost:" + std::to_string(server.port), ""});
  Json credentials = Json::array({Json::array({"Authorization", "Bearer t"}),
                                  Json::array({"Cookie", "c=1"}), Json::array({"X-Echo", "e"})});
  // A redirect within the same origin keeps both headers. Going to "localhost" changes the origin
  // although the port stays the same, and "- -" shows a dash in place of each.
  struct Case {
    std::string target;
    const char* received;
  } cases[] = {
      {server.origin() + "/credentials", "Bearer t c=1"},
      {server.origin("localhost") + "/credentials", "- -"},
  };
  for (const auto& c : cases) {
    auto rid =
        fetch(*plugin, server.origin() + "/redirect?to=" + c.target, {{"headers", credentials}});
    ASSERT_TRUE(rid.ok()) << rid.error();
    auto head = h.call(*plugin, "fetch_send", {{"rid", *rid}});
    ASSERT_TRUE(head.ok()) << head.error();
    EXPECT_EQ(*h.call(*plugin, "fetch_read_body", {{"rid", (*head)["rid"]}}), Json(c.received))
        << c.target;
  }
}

TEST_F(HttpTest, IdleTimeOutEndsAStalledHeadOrBody) {
  // A plugin of its own with a limit of one second, because the fixture's 30 seconds would make
  // the test wait that long for each stall.
  auto quick = make(std::chrono::milliseconds(1000));
  auto rid = fetch(*quick, server.origin() + "/stall-head");
  auto head = h.call(*quick, "fetch_send", {{"rid", *rid}});
  ASSERT_FALSE(head.ok());
  EXPECT_NE(head.error().get<std::string>().find("timed out"), std::string::npos);

  rid = fetch(*quick, server.origin() + "/stall-body");
  head = h.call(*quick, "fetch_send", {{"rid", *rid}});
  // The head arrives in time here, so the time-out has to come from reading the body.
  ASSERT_TRUE(head.ok()) << head.error();
  auto body = h.call(*quick, "fetch_read_body", {{"rid", (*head)["rid"]}});
  ASSERT_FALSE(body.ok());
  EXPECT_NE(body.error().get<std::string>().find("timed out"), std::string::npos);
}

// The process's resident memory and its peak so far, in bytes.
std::pair<long, long> resident_memory() {
  std::ifstream status("/proc/self/status");
  std::string line;
  long rss = 0, peak = 0;
  while (std::getline(status, line)) {
    // The kernel reports these values in kB, hence the factor 1024; stol skips the blanks before
    // the number.
    if (line.rfind("VmRSS:", 0) == 0) rss = std::stol(line.substr(6)) * 1024;
    if (line.rfind("VmHWM:", 0) == 0) peak = std::stol(line.substr(6)) * 1024;
  }
  return {rss, peak};
}

TEST_F(HttpTest, HugeBodiesAreRefusedQuicklyAndTheirMemoryGivenBack) {
  // The shift makes this 300 MiB, or 314572800 bytes, well over the limit named in the error.
  const long kHuge = 300L << 20;
  auto [rss_before, peak_before] = resident_memory();
  for (const char* chunked : {"0", "1"}) {
    auto started = std::chrono::steady_clock::now();
    std::string url =
        server.origin() + "/huge?size=" + std::to_string(kHuge) + "&chunked=" + chunked;
    auto rid = fetch(*plugin, url);
    ASSERT_TRUE(rid.ok()) << rid.error();
    auto head = h.call(*plugin, "fetch_send", {{"rid", *rid}});
    // The refusal may come with the head or while the body is read. Starting from the head's
    // result lets one check cover both.
    Result<Json> body = head;
    if (head.ok()) body = h.call(*plugin, "fetch_read_body", {{"rid", (*head)["rid"]}});
    ASSERT_FALSE(body.ok()) << chunked;
    EXPECT_EQ(body.error(), "the response is larger than 64 MiB") << chunked;
    // The limit applies to each of the two runs separately.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << chunked;
  }
  auto [rss_after, peak_after] = resident_memory();
  // At most the limit was held, never the body, and it was given back.
  EXPECT_LT(peak_after - peak_before, 3 * static_cast<long>(plugins::kPageFetchLimit));
  // Current memory may grow by less than 32 MiB. That is below the 64 MiB limit, so a buffer still
  // resident at that size would be noticed.
  EXPECT_LT(rss_after - rss_before, 32L << 20);
}

TEST_F(HttpTest, CancelAnswersAtOnce) {
  auto rid = fetch(*plugin, server.origin() + "/stall-head");
  // Sent without waiting for the reply, so that the cancel can be issued while the request is
  // pending.
  auto sending = h.start(*plugin, "fetch_send", {{"rid", *rid}});
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let it connect and wait
  EXPECT_FALSE(sending->answered());
  EXPECT_TRUE(h.call(*plugin, "fetch_cancel", {{"rid", *rid}}).ok());
  // Nothing is pumped between the cancel's return and this check, so the pending reply must have
  // come by the time the cancel was answered.
  ASSERT_TRUE(sending->answered());
  EXPECT_FALSE(sending->ok);
  EXPECT_EQ(sending->value, "cancelled");

  rid = fetch(*plugin, server.origin() + "/stall-body");
  auto head = h.call(*plugin, "fetch_send", {{"rid", *rid}});
  ASSERT_TRUE(head.ok());
  // The same for a body: the head has arrived, and the read is cancelled through the head's id.
  auto reading = h.start(*plugin, "fetch_read_body", {{"rid", (*head)["rid"]}});
  EXPECT_TRUE(h.call(*plugin, "fetch_cancel_body", {{"rid", (*head)["rid"]}}).ok());
  ASSERT_TRUE(reading->answered());
  EXPECT_FALSE(reading->ok);
}

TEST_F(HttpTest, StalledRequestsHoldNoWorkerOfTheRuntime) {
  // More requests waiting on a silent server than the runtime has workers: tasks still run.
  std::vector<Json> rids;
  std::vector<std::shared_ptr<testing::CapturedReply>> sending;
  for (int n = 0; n < 4; ++n) {
    auto rid = fetch(*plugin, server.origin() + "/stall-head");
    ASSERT_TRUE(rid.ok());
    rids.push_back(*rid);
    sending.push_back(h.start(*plugin, "fetch_send", {{"rid", *rid}}));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // all of them connected
  std::promise<void> ran;
  // Spawned while the four requests are still stalled. If they occupied the workers, this task
  // would not start and the wait below would run out after five seconds.
  h.fake.runtime.spawn([&](const CancelFlag&) { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
  // Cancelling settles the stalled requests before the fixture is torn down; each start must have
  // its answer afterwards.
  for (const auto& rid : rids) EXPECT_TRUE(h.call(*plugin, "fetch_cancel", {{"rid", rid}}).ok());
  for (const auto& reply : sending) EXPECT_TRUE(reply->answered());
}

}  // namespace
}  // namespace kavrin::plugin_tests
