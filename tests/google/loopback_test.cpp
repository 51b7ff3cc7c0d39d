/*
 * Tests the sign-in listener from the parsing of a query up to whole waits over real sockets.
 * start_wait opens a listener, hands it to a background task and returns the port with a future;
 * the test then sends requests as the browser would and reads the outcome from the future.
 * Requests without a result must leave the wait running, while a code, an error or the time limit
 * ends it. Page replies are compared byte for byte.
 */
#include "google/loopback.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "google/browser.h"

namespace kavrin::google {
namespace {
using namespace std::chrono_literals;
using testing::get;
using testing::request;

// The first value limits the whole wait. Five seconds leaves room for a test that sends several
// requests to one listener.
const WaitTimes kShort{5'000ms, 300ms, 10ms};

// The future comes from std::async, so destroying it blocks until the wait has ended. A test that
// leaves early therefore still joins its task, at the latest when the time limit is reached.
struct Waiting {
  unsigned short port = 0;
  std::future<Result<std::string>> result;
};

Waiting start_wait(const std::string& expected, WaitTimes times = kShort) {
  auto listener = LoopbackListener::open();
  EXPECT_TRUE(listener.ok());
  Waiting waiting;
  // Read the port before the listener is moved into the task below; afterwards the pointer here is
  // empty.
  waiting.port = (*listener)->port();
  waiting.result =
      std::async(std::launch::async, [held = std::move(*listener), expected, times]() mutable {
        // Moving out of the captured pointer is what requires the lambda to be mutable.
        return loopback_wait(std::move(held), expected, times);
      });
  return waiting;
}

// Gives an empty string for a success, so a wait that wrongly succeeds shows up as a mismatch and
// not as an access to a missing error.
std::string error_of(const Result<std::string>& result) {
  return result.ok() ? "" : result.error().get<std::string>();
}

// A pair needs an equals sign: in "code&code=x&code=y" the bare name is skipped and x wins as the
// first real pair. "code=" yields an empty value, which differs from no value. Names are compared
// undecoded, so "c%6Fde" is not "code", and "a=b=c" splits at the first sign only. Broken escapes
// stay as written, while %FF decodes to a byte that is not UTF-8 and becomes U+FFFD.
TEST(QueryParam, DecodesTheFirstPairOfThatExactName) {
  struct Case {
    const char* query;
    const char* name;
    std::optional<std::string> value;
  } cases[] = {
      {"state=s1&code=4%2F0A+b", "code", "4/0A b"},
      {"code&code=x&code=y", "code", "x"},
      {"Code=x", "code", std::nullopt},
      {"code=", "code", ""},
      {"error", "error", std::nullopt},
      {"error=", "error", ""},
      {"a=b=c", "a", "b=c"},
      {"v=%41", "v", "A"},
      {"v=%4", "v", "%4"},
      {"v=%", "v", "%"},
      {"v=%zz1", "v", "%zz1"},
      {"v=%4g", "v", "%4g"},
      {"v=100%", "v", "100%"},
      {"v=%C3%A9", "v", "\xC3\xA9"},
      {"v=%FF", "v", "\xEF\xBF\xBD"},
      {"c%6Fde=x", "code", std::nullopt},
      {"", "code", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(query_param(c.query, c.name), c.value) << c.query;
  }
}

TEST(PageReply, DeclaresItsLengthInBytes) {
  std::string reply = page_reply(kSuccessMessage);
  // The body starts four bytes after the blank line is found; all later checks count from here, so
  // the length is in bytes and not in characters.
  size_t body = reply.find("\r\n\r\n") + 4;
  EXPECT_EQ(reply.substr(0, body),
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                std::to_string(reply.size() - body) + "\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(reply.substr(body, 15), "<!doctype html>");
  EXPECT_NE(reply.find("<title>Kavrin</title>"), std::string::npos);
  EXPECT_NE(reply.find("<h2>Kavrin</h2><p>Angemeldet."), std::string::npos);
  EXPECT_EQ(reply.find('\n', body), std::string::npos);
  EXPECT_EQ(kNotFoundReply.size(), 64u);
}

TEST(LoopbackWait, ReturnsTheCodeWhenTheStateMatches) {
  auto waiting = start_wait("s1");
  std::string reply = get(waiting.port, "/?state=s1&code=4%2F0A+b");
  EXPECT_EQ(reply, page_reply(kSuccessMessage));
  auto result = waiting.result.get();
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(*result, "4/0A b");
  EXPECT_TRUE(testing::refused(waiting.port)) << "the listener is closed after the wait";
}

// An error parameter decides the outcome even when it is empty, and even beside a matching code
// and state. Without one, a missing state or one that differs only in case is a state failure.
TEST(LoopbackWait, EndsWithACodeForEachKindOfFailure) {
  struct Case {
    const char* target;
    const char* code;
  } cases[] = {
      {"/?state=s2&code=4%2F0A+b", kState},  {"/?code=4%2F0A+b", kState},
      {"/?state=S1&code=x", kState},         {"/?error=access_denied", kDenied},
      {"/?code=x&state=s1&error=", kDenied},
  };
  for (const auto& c : cases) {
    // Each case needs a fresh listener, because any of these requests ends the wait.
    auto waiting = start_wait("s1");
    EXPECT_EQ(get(waiting.port, c.target), page_reply(kFailureMessage)) << c.target;
    EXPECT_EQ(error_of(waiting.result.get()), c.code) << c.target;
  }
}

TEST(LoopbackWait, EmptyCodeWithTheRightStateIsASuccess) {
  auto waiting = start_wait("s1");
  get(waiting.port, "/?code=&state=s1");
  auto result = waiting.result.get();
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(*result, "");
}

TEST(LoopbackWait, GoesOnAfterRequestsThatCarryNoResult) {
  auto waiting = start_wait("s1");
  EXPECT_EQ(get(waiting.port, "/favicon.ico"), kNotFoundReply);
  EXPECT_EQ(get(waiting.port, "/"), kNotFoundReply);
  // Parameter names are case-sensitive, so this carries a state but no code, and a state alone is
  // not a result.
  EXPECT_EQ(get(waiting.port, "/?Code=x&state=s1"), kNotFoundReply);
  // Closed without an answer: a silent connection, an empty one, a line without a target.
  {
    asio::io_context io;
    testing::tcp::socket silent(io);
    silent.connect({asio::ip::address_v4::loopback(), waiting.port});
    std::string reply;
    asio::error_code ec;
    // The client sends nothing, so this read returns only once the listener gives up on the
    // connection, which must happen without ending the wait.
    asio::read(silent, asio::dynamic_buffer(reply), ec);
    EXPECT_EQ(reply, "");
  }
  {
    asio::io_context io;
    testing::tcp::socket empty(io);
    empty.connect({asio::ip::address_v4::loopback(), waiting.port});
    // Closing only the sending side shows the listener an end of input at once, while this end can
    // still read whatever comes back.
    empty.shutdown(testing::tcp::socket::shutdown_send);
    std::string reply;
    asio::error_code ec;
    asio::read(empty, asio::dynamic_buffer(reply), ec);
    EXPECT_EQ(reply, "");
  }
  EXPECT_EQ(request(waiting.port, "GET\r\n\r\n"), "");
  EXPECT_EQ(request(waiting.port, " \t\r\n"), "");
  // A zero timeout only looks at the future; the result stays available for get() below.
  EXPECT_EQ(waiting.result.wait_for(0ms), std::future_status::timeout) << "still waiting";
  // The target is the second piece, whatever white space separates it (here a no-break space).
  EXPECT_EQ(request(waiting.port, "GET\xC2\xA0/?state=s1&code=ok\xE2\x80\x83HTTP/1.1\n\n"),
            page_reply(kSuccessMessage));
  auto result = waiting.result.get();
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(*result, "ok");
}

TEST(LoopbackWait, TimesOutAndClosesThePort) {
  // No client connects here, so the overall limit of 200 ms is what ends the wait.
  auto waiting = start_wait("s1", WaitTimes{200ms, 100ms, 10ms});
  auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(error_of(waiting.result.get()), kTimeout);
  EXPECT_GE(std::chrono::steady_clock::now() - began, 200ms);
  EXPECT_TRUE(testing::refused(waiting.port));
}

}  // namespace
}  // namespace kavrin::google
