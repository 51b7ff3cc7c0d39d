// The AI commands against a provider of the test's own on 127.0.0.1 that speaks both
// streaming protocols as the real services do.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>

#include "ai/chat.h"
#include "ai/commands.h"
#include "ai/models.h"
#include "ai/provider_server.h"
#include "ai/state.h"
#include "support/fake_app.h"

namespace kavrin::ai {
namespace {

using kavrin::testing::CapturedReply;
using kavrin::testing::Connection;
using kavrin::testing::FakeApp;
using kavrin::testing::ProviderServer;

// One server-sent event in the OpenAI style, closed by the blank line that ends an event.
// finish_reason stays null, so a piece never ends the stream by itself. dump() throws on invalid
// UTF-8, so text must hold whole characters; a test that wants a split character cuts the finished
// bytes instead.
std::string openai_piece(const std::string& text) {
  Json line = {
      {"id", "chatcmpl-1"},
      {"object", "chat.completion.chunk"},
      {"created", 1},
      {"model", "gpt-4o"},
      {"choices",
       Json::array({{{"index", 0}, {"delta", {{"content", text}}}, {"finish_reason", nullptr}}})}};
  return "data: " + line.dump() + "\n\n";
}
// Carries a role and empty content; the tests expect no chunk event for it.
const std::string kOpenAiRole =
    R"(data: {"id":"chatcmpl-1","object":"chat.completion.chunk","choices":[{"index":0,"delta":{"role":"assistant","content":""},"finish_reason":null}]})"
    "\n\n";
// In the stream this is followed by [DONE], and the two together must give a single done event.
const std::string kOpenAiStop =
    R"(data: {"id":"chatcmpl-1","object":"chat.completion.chunk","choices":[{"index":0,"delta":{},"finish_reason":"stop"}]})"
    "\n\n";

// data has to be a single line, since a line break in it would end the field. Text with line
// breaks goes through dump(), which escapes them.
std::string anthropic_event(const std::string& name, const std::string& data) {
  return "event: " + name + "\ndata: " + data + "\n\n";
}
std::string anthropic_text(const std::string& text) {
  return anthropic_event("content_block_delta",
                         Json{{"type", "content_block_delta"},
                              {"index", 0},
                              {"delta", {{"type", "text_delta"}, {"text", text}}}}
                             .dump());
}
// None of these events carries text, so the expected lists begin with the first
// content_block_delta after them.
const std::string kAnthropicStart =
    anthropic_event(
        "message_start",
        R"({"type":"message_start","message":{"id":"msg_1","type":"message","role":"assistant","content":[],"model":"claude","stop_reason":null}})") +
    anthropic_event(
        "content_block_start",
        R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})") +
    anthropic_event("ping", R"({"type": "ping"})");
// reason is pasted into the JSON unescaped, so it must be a plain word such as end_turn or
// max_tokens. The closing message_stop is not included; a test adds kAnthropicEnd where it wants
// one.
std::string anthropic_stop(const std::string& reason) {
  return anthropic_event("content_block_stop", R"({"type":"content_block_stop","index":0})") +
         anthropic_event("message_delta",
                         R"({"type":"message_delta","delta":{"stop_reason":")" + reason +
                             R"(","stop_sequence":null},"usage":{"output_tokens":15}})");
}
const std::string kAnthropicEnd = anthropic_event("message_stop", R"({"type":"message_stop"})");

// The tests compare events as whole objects, so a missing or an additional field fails as well as
// a wrong text.
Json chunk(const std::string& text) {
  return Json{{"type", "chunk"}, {"text", text}};
}
Json done() {
  return Json{{"type", "done"}};
}
// The message field is present even for kinds that have no text, such as truncated or timeout; it
// is then empty.
Json error(const char* kind, const std::string& message = "") {
  return Json{{"type", "error"}, {"kind", kind}, {"message", message}};
}

// A test gets its own app, chat state, command table and provider. Commands go in through the
// table as the page would send them, and chat events come back through the app's sink, sorted by
// the id in their channel. Members are destroyed in reverse order, so the server goes first, while
// the state and the app still exist.
class AiProvider : public ::testing::Test {
 protected:
  AiProvider() {
    // The app shares this state object, so registered() looks at the same chat table that the
    // commands change.
    fake.states.manage(state, kAiStateType);
    register_commands(table);
  }

  // Waits for the reply to the command, which for ai_chat_start comes while the chat is still
  // running. The 15 s lie above the 10 s limit of a model list, so a slow list ends by its own
  // limit and not by this one. The checks are not fatal: the reply is returned even after a
  // failure.
  std::shared_ptr<CapturedReply> call(const std::string& name, Json args) {
    auto reply = std::make_shared<CapturedReply>();
    EXPECT_TRUE(table.dispatch(fake.app, Invocation{name, std::move(args), "main", reply}));
    EXPECT_TRUE(reply->wait(15000)) << name;
    return reply;
  }

  // base_url ends in a slash, yet the server must see paths such as /exact/messages, so the client
  // has to join the parts without doubling it. A null key makes a request without one.
  Json request(const std::string& route, const char* api = "openai", Json key = Json("sk-test")) {
    return Json{{"base_url", server.base(route) + "/"},
                {"api_key", key},
                {"model", "m"},
                {"messages", Json::array({{{"role", "system"}, {"content", "S"}},
                                          {{"role", "user"}, {"content", "hi"}}})},
                {"api", api}};
  }

  std::vector<Json> events(const std::string& id) {
    // Without the pump, events still queued for the main loop would not reach the sink. The result
    // is the whole history of the id so far, not just what is new since the last call.
    fake.main.pump();
    std::lock_guard lock(fake.sink->mutex);
    std::vector<Json> out;
    for (const auto& event : fake.sink->events) {
      if (event.channel == "ai://" + id) out.push_back(Json::parse(event.payload));
    }
    return out;
  }

  // Events of a chat until its final one (or five seconds).
  std::vector<Json> until_final(const std::string& id) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      auto got = events(id);
      // A type other than chunk is final, be it done or error. As the history is kept, a second
      // chat under an id that has already finished would return here at once with the old final
      // event, so tests take a new id for each chat.
      if (!got.empty() && got.back()["type"] != "chunk") return got;
      // Returns what has come so far; the caller's comparison then fails instead of the test
      // hanging.
      if (std::chrono::steady_clock::now() > deadline) return got;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  bool registered(const std::string& id) {
    // The job removes its entry from another thread, so the table may only be read under the lock.
    std::lock_guard lock(state->mutex);
    return state->chats.count(id) > 0;
  }

  // Runs one chat from its start to the removal of its entry. The start must succeed with null
  // even when the chat is bound to fail: a bad address, a refused key or an error status shows up
  // only as an event.
  std::vector<Json> chat(const std::string& id, Json chat_request) {
    auto reply = call("ai_chat_start", Json{{"id", id}, {"request", std::move(chat_request)}});
    EXPECT_TRUE(reply->ok) << reply->value;
    EXPECT_EQ(reply->value, nullptr);
    auto got = until_final(id);
    // The job removes its entry right after its final event.
    for (int i = 0; i < 500 && registered(id); ++i) {
      // 500 rounds of 2 ms give the job about a second before the check below fails.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(registered(id));
    return got;
  }

  // list_models with options of the test's own, waited for.
  Result<Json> models(const std::string& base, ModelListOptions options) {
    // The callback refers to this local promise, which is valid because get() blocks until the
    // answer is there. The callback must come exactly once: a second set_value would throw, and
    // without a first one the test would wait here.
    std::promise<Result<Json>> answer;
    list_models(
        fake.runtime, base, std::nullopt, ApiStyle::OpenAi,
        [&](Result<Json> result) { answer.set_value(std::move(result)); }, options);
    return answer.get_future().get();
  }

  // Scripts that wait for the client to go away, and count it.
  void hold_open(Connection& c) {
    // Only a wait that reports the close is counted; the tests' server.wait_closed relies on that
    // count.
    if (c.wait_closed()) server.note_closed();
  }

  FakeApp fake;
  std::shared_ptr<AiState> state = std::make_shared<AiState>();
  CommandTable table;
  ProviderServer server;
};

// Each route replays one shape of stream, and the table further down names the events it must turn
// into. Two rules run through the cases: text that came before an error is still delivered, and
// nothing that follows the final event is.
TEST_F(AiProvider, StreamsAsTheServicesSendThem) {
  const std::string ue = "\xC3\xBC";
  server.route("oa-pieces", [&](Connection& c) {
    c.stream_head();
    // dump() leaves non-ASCII text as raw bytes, so the search for the umlaut finds its two bytes
    // in the body; written as an escape it would not be found.
    std::string body = kOpenAiRole + openai_piece("Gr" + ue + "n") + openai_piece(" ok");
    // Cut inside a line, inside "data:" and between the two bytes of the umlaut.
    size_t cuts[] = {3, body.find(ue) + 1, body.rfind("da") + 2};
    size_t from = 0;
    // The cuts must ascend, since each part runs from the previous cut to the next.
    for (size_t cut : cuts) {
      c.chunk(body.substr(from, cut - from));
      // The pause makes it likely that the client reads the parts one by one; sent back to back
      // they could arrive joined, and the cuts would test nothing.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      from = cut;
    }
    // The rest arrives in one go, with a piece behind [DONE] that must not reach the page.
    c.chunk(body.substr(from) + kOpenAiStop + "data: [DONE]\n\n" + openai_piece("after"));
    c.end_chunks();
  });
  server.route("oa-crlf", [&](Connection& c) {
    c.stream_head();
    std::string body =
        openai_piece("a") + ": keep-alive\n\n" + openai_piece("b") + "data: [DONE]\n\n";
    std::string crlf;
    // Turns each line feed into CR LF. The events must be the same as with bare line feeds, and
    // the line that begins with a colon is a comment that yields none.
    for (char ch : body) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    c.chunk(crlf);
    c.end_chunks();
  });
  // Neither [DONE] nor a finish_reason comes: the end of the body alone has to give done, after
  // the unfinished last line has been taken in.
  server.route("oa-no-done", [&](Connection& c) {
    c.stream_head();
    c.chunk(openai_piece("a"));
    std::string last = openai_piece("b");
    c.chunk(last.substr(0, last.size() - 2));  // the last line without its line feed
    c.end_chunks();
  });
  // An error object inside a stream that began with status 200 ends the chat; its message is
  // passed on and the piece behind it is dropped.
  server.route("oa-error", [&](Connection& c) {
    c.stream_head();
    c.chunk(
        openai_piece("a") +
        R"(data: {"error":{"message":"The server had an error while processing your request.","type":"server_error"}})"
        "\n\n" +
        openai_piece("never"));
    c.end_chunks();
  });
  // The piece with finish_reason length also carries the text "cut", which the expected events
  // leave out: the page gets "a" and then the truncated error.
  server.route("oa-length", [&](Connection& c) {
    c.stream_head();
    c.chunk(openai_piece("a") +
            R"(data: {"choices":[{"index":0,"delta":{"content":"cut"},"finish_reason":"length"}]})"
            "\n\n");
    c.end_chunks();
  });
  // A whole JSON answer in place of a stream has no data line, so the chat ends with done and no
  // text, although the body holds "Hi".
  server.route("oa-plain-json", [&](Connection& c) {
    c.respond(200, "application/json",
              R"({"choices":[{"message":{"role":"assistant","content":"Hi"}}]})");
  });
  // The event is complete but its JSON breaks off. It must end the chat with bad_response rather
  // than be skipped.
  server.route("oa-bad-piece", [&](Connection& c) {
    c.stream_head();
    c.chunk(openai_piece("a") + "data: {\"choices\":\n\n");
    c.end_chunks();
  });
  // The ping between the texts yields nothing, the line feed at the end of " world" survives
  // because it is escaped inside the JSON, and the text behind message_stop is dropped.
  server.route("an-ok", [&](Connection& c) {
    c.stream_head();
    c.chunk(kAnthropicStart + anthropic_text("Hello") +
            anthropic_event("ping", R"({"type": "ping"})") + anthropic_text(" world\n"));
    c.chunk(anthropic_stop("end_turn") + kAnthropicEnd + anthropic_text("after"));
    c.end_chunks();
  });
  // The explanation becomes the message without its line break, so "Policy" and "violation" arrive
  // joined. No message_stop follows, and the chat must still end as refused and not as done.
  server.route("an-refusal", [&](Connection& c) {
    c.stream_head();
    c.chunk(
        kAnthropicStart + anthropic_text("I") +
        anthropic_event(
            "message_delta",
            R"({"type":"message_delta","delta":{"stop_reason":"refusal","stop_details":{"type":"refusal","explanation":"Policy\nviolation"}}})"));
    c.end_chunks();
  });
  // max_tokens is reported as truncated, and the message_stop after it must not add a done.
  server.route("an-max", [&](Connection& c) {
    c.stream_head();
    c.chunk(kAnthropicStart + anthropic_text("long") + anthropic_stop("max_tokens") +
            kAnthropicEnd);
    c.end_chunks();
  });
  // The kind comes from the type inside the error object: overloaded_error gives overloaded, where
  // the server_error above gives server.
  server.route("an-error", [&](Connection& c) {
    c.stream_head();
    c.chunk(
        kAnthropicStart + anthropic_text("x") +
        anthropic_event(
            "error",
            R"({"type": "error", "error": {"type": "overloaded_error", "message": "Overloaded"}})"));
    c.end_chunks();
  });

  struct Case {
    const char* route;
    const char* api;
    std::vector<Json> expected;
  } cases[] = {
      {"oa-pieces", "openai", {chunk("Gr" + ue + "n"), chunk(" ok"), done()}},
      {"oa-crlf", "openai", {chunk("a"), chunk("b"), done()}},
      {"oa-no-done", "openai", {chunk("a"), chunk("b"), done()}},
      {"oa-error",
       "openai",
       {chunk("a"), error("server", "The server had an error while processing your request.")}},
      {"oa-length", "openai", {chunk("a"), error("truncated")}},
      {"oa-plain-json", "openai", {done()}},
      {"oa-bad-piece",
       "openai",
       {chunk("a"), error("bad_response", "unlesbares Stück der Antwort")}},
      {"an-ok", "anthropic", {chunk("Hello"), chunk(" world\n"), done()}},
      {"an-refusal", "anthropic", {chunk("I"), error("refused", "Policyviolation")}},
      {"an-max", "anthropic", {chunk("long"), error("truncated")}},
      {"an-error", "anthropic", {chunk("x"), error("overloaded", "Overloaded")}},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A new id for each case, because events() would otherwise mix in those of the case before.
    std::string id = "chat" + std::to_string(n++);
    EXPECT_EQ(chat(id, request(c.route, c.api)), c.expected) << c.route;
  }
}

// An error status gives one error event and no text. The two 429 cases show that the status alone
// does not decide: insufficient_quota in the body turns rate_limit into billing. In s404o the
// error field is a string and not an object, and there the whole body serves as the message. s529
// has an Anthropic body on a chat in the OpenAI style and is understood all the same.
TEST_F(AiProvider, ErrorStatusesCarryTheServicesTexts) {
  struct Case {
    const char* route;
    int status;
    const char* body;
    Json expected;
  } cases[] = {
      {"s401", 401,
       R"({"error":{"message":"Incorrect API key provided: sk-te**st.","type":"invalid_request_error","param":null,"code":"invalid_api_key"}})",
       error("unauthorized", "Incorrect API key provided: sk-te**st.")},
      {"s404", 404,
       R"({"error":{"message":"The model `m` does not exist or you do not have access to it.","type":"invalid_request_error","code":"model_not_found"}})",
       error("model_missing", "The model `m` does not exist or you do not have access to it.")},
      {"s404o", 404, R"({"error":"model \"m\" not found, try pulling it first"})",
       error("model_missing", R"({"error":"model \"m\" not found, try pulling it first"})")},
      {"s429", 429,
       R"({"error":{"message":"Rate limit reached for requests","type":"requests","code":"rate_limit_exceeded"}})",
       error("rate_limit", "Rate limit reached for requests")},
      {"s429q", 429,
       R"({"error":{"message":"You exceeded your current quota, please check your plan and billing details.","type":"insufficient_quota"}})",
       error("billing",
             "You exceeded your current quota, please check your plan and billing details.")},
      {"s500", 500,
       R"({"error":{"message":"The server had an error while processing your request. Sorry about that!","type":"server_error"}})",
       error("server", "The server had an error while processing your request. Sorry about that!")},
      {"s529", 529,
       R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})",
       error("overloaded", "Overloaded")},
  };
  for (const auto& c : cases) {
    // The handler refers to the array element and does not copy it; the array lives until the end
    // of the test.
    server.route(c.route,
                 [&c](Connection& conn) { conn.respond(c.status, "application/json", c.body); });
  }
  for (const auto& c : cases) {
    EXPECT_EQ(chat(c.route, request(c.route)), std::vector<Json>{c.expected}) << c.route;
  }
  // A redirect is not followed: the key must not travel to another host.
  server.route("moved", [&](Connection& conn) {
    conn.send("HTTP/1.1 302 Found\r\nLocation: " + server.base("elsewhere") +
              "\r\nContent-Length: 0\r\n\r\n");
  });
  // Taken after the cases above, so that only requests of the redirected chat count below.
  size_t before = server.requests().size();
  // The body is empty, so the message is the status followed by a blank.
  EXPECT_EQ(chat("moved", request("moved", "anthropic")),
            std::vector<Json>{error("bad_response", "HTTP 302 ")});
  // One more request is the one to "moved"; following the redirect would have made it two.
  EXPECT_EQ(server.requests().size(), before + 1);
}

// Header names and bodies are compared whole, so a default header added by the HTTP library, or a
// new field in the body, fails here. The expected bodies have their keys in alphabetical order.
TEST_F(AiProvider, RequestsCarryExactlyTheirHeadersAndBody) {
  server.route("exact", [&](Connection& c) {
    c.stream_head();
    c.chunk("data: [DONE]\n\n");
    c.end_chunks();
  });
  // Sorting makes the set of names count and not their order on the wire. It goes by byte value,
  // which is why the lower-case names stand last in the expected list.
  auto names = [](const testing::ReceivedRequest& r) {
    std::vector<std::string> out;
    for (const auto& [name, value] : r.headers) out.push_back(name);
    std::sort(out.begin(), out.end());
    return out;
  };
  Json big = request("exact", "anthropic");
  big["messages"][1]["content"] = std::string(1100000, 'x');  // large enough for Expect
  ASSERT_EQ(chat("a", big), std::vector<Json>{done()});
  ASSERT_EQ(chat("b", request("exact", "openai", nullptr)), std::vector<Json>{done()});
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  const auto& anthropic = requests[0];
  EXPECT_EQ(anthropic.method, "POST");
  EXPECT_EQ(anthropic.path, "/exact/messages");
  // Expect must be absent although the body is over a megabyte, and so must Accept and User-Agent.
  EXPECT_EQ(names(anthropic), (std::vector<std::string>{"Content-Length", "Content-Type", "Host",
                                                        "anthropic-version", "x-api-key"}));
  EXPECT_EQ(anthropic.header("x-api-key"), "sk-test");
  EXPECT_EQ(anthropic.header("anthropic-version"), "2023-06-01");
  EXPECT_EQ(anthropic.header("Content-Type"), "application/json");
  // For this style the system message leaves the messages array and becomes the system field, and
  // a max_tokens of 16000 is added that the request did not give.
  EXPECT_EQ(anthropic.body, R"({"max_tokens":16000,"messages":[{"content":")" +
                                std::string(1100000, 'x') +
                                R"(","role":"user"}],"model":"m","stream":true,"system":"S"})");
  const auto& openai = requests[1];
  EXPECT_EQ(openai.path, "/exact/chat/completions");
  // With a null key there is no Authorization header at all, not an empty one.
  EXPECT_EQ(names(openai), (std::vector<std::string>{"Content-Length", "Content-Type", "Host"}));
  // Here the system message stays in its place as the first message, and no max_tokens is sent.
  EXPECT_EQ(
      openai.body,
      R"({"messages":[{"content":"S","role":"system"},{"content":"hi","role":"user"}],"model":"m","stream":true})");
}

TEST_F(AiProvider, TransportFailures) {
  // A key with a line break is refused before anything goes on the wire.
  size_t before = server.requests().size();
  // Sent as it stands, the line break would end the x-api-key header and turn the rest into a
  // header of its own.
  EXPECT_EQ(chat("k", request("exact", "anthropic", "sk\r\nX-Injected: 1"))[0]["kind"],
            "bad_response");
  Json bad = request("exact");
  bad["base_url"] = "ftp://127.0.0.1/";
  EXPECT_EQ(chat("u", bad), std::vector<Json>{error("bad_url", "ungültige Adresse")});
  Json unparsable = request("exact");
  // The scheme is accepted, but the bracketed host cannot be parsed. That gives bad_response,
  // whereas the foreign scheme above gives bad_url.
  unparsable["base_url"] = "http://[zz:1/v1";
  auto malformed = chat("p", unparsable);
  ASSERT_EQ(malformed.size(), 1u);
  EXPECT_EQ(malformed[0]["kind"], "bad_response");
  // Still the count from the start: none of the three chats above reached the provider.
  EXPECT_EQ(server.requests().size(), before);

  Json closed = request("x");
  closed["base_url"] = "http://127.0.0.1:" + std::to_string(testing::closed_port()) + "/v1";
  auto got = chat("c", closed);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["kind"], "unreachable");
  // The message is shown to the page, so the key must not appear in it.
  EXPECT_EQ(got[0]["message"].get<std::string>().find("sk-test"), std::string::npos);
}

// Bytes that yield no event still restart the idle limit. In "alive" 12 pauses of 50 ms add up to
// about 600 ms, past the limit of 400 ms, but no single silence comes near it. In "stall" nothing
// follows the first piece, so the chat ends with timeout after the text it already delivered.
TEST_F(AiProvider, IdleTimerEndsAStalledStreamButNotAKeptAliveOne) {
  server.route("stall", [&](Connection& c) {
    c.stream_head();
    c.chunk(openai_piece("a"));
    hold_open(c);
  });
  server.route("alive", [&](Connection& c) {
    c.stream_head();
    // Longer in all than the idle limit, never silent for as long.
    for (int i = 0; i < 12; ++i) {
      c.chunk(": keep-alive\n\n");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    c.chunk(openai_piece("late") + "data: [DONE]\n\n");
    c.end_chunks();
  });
  ChatOptions short_idle{std::chrono::milliseconds(400)};
  // Calls start_chat directly instead of the command, to pass in the short limit.
  ASSERT_TRUE(
      start_chat(fake.app, "stall", *decode_chat_request(request("stall")), short_idle).ok());
  EXPECT_EQ(until_final("stall"), (std::vector<Json>{chunk("a"), error("timeout")}));
  EXPECT_TRUE(server.wait_closed(1));  // the response was dropped

  ASSERT_TRUE(
      start_chat(fake.app, "alive", *decode_chat_request(request("alive")), short_idle).ok());
  EXPECT_EQ(until_final("alive"), (std::vector<Json>{chunk("late"), done()}));
}

// Covers two moments of a cancel: in the middle of a stream, and while the client still waits for
// the response head. In both the page must hear nothing more and the connection must close.
TEST_F(AiProvider, CancelSilencesTheChatAndClosesItsConnection) {
  server.route("streaming", [&](Connection& c) {
    c.stream_head();
    c.chunk(openai_piece("first"));
    hold_open(c);
  });
  server.route("silent", [&](Connection& c) { hold_open(c); });

  ASSERT_TRUE(call("ai_chat_start", Json{{"id", "s1"}, {"request", request("streaming")}})->ok);
  // Waits up to 5 s for the first piece, so that the cancel meets a running stream and not a chat
  // that is still connecting.
  for (int i = 0; i < 2500 && events("s1").empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(events("s1"), std::vector<Json>{chunk("first")});
  EXPECT_EQ(call("ai_chat_cancel", Json{{"id", "s1"}})->value, nullptr);
  // Checked without a wait, because the command takes the entry out before it answers and does not
  // leave that to the job.
  EXPECT_FALSE(registered("s1"));
  // The cancel wakes the network wait: the connection closes at once, not at some poll.
  EXPECT_TRUE(server.wait_closed(1, std::chrono::seconds(2)));

  // A server that never sends a head: no time-out fires; only the cancel ends the wait.
  ChatOptions short_idle{std::chrono::milliseconds(50)};
  ASSERT_TRUE(start_chat(fake.app, "s2", *decode_chat_request(request("silent")), short_idle).ok());
  // The count covers the whole test: the request of s1 is the first, that of s2 the second. The
  // closes below are counted in the same way.
  ASSERT_TRUE(server.wait_requests(2));
  // Six times the idle limit. If that limit ran before the head had come, a timeout event would be
  // there by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(events("s2").empty());
  EXPECT_TRUE(registered("s2"));
  cancel_chat(fake.app, "s2");
  EXPECT_TRUE(server.wait_closed(2, std::chrono::seconds(2)));

  // Leaves time for a late event to show up; a cancelled chat sends neither done nor an error.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(events("s1"), std::vector<Json>{chunk("first")});
  EXPECT_TRUE(events("s2").empty());
  // Unknown, repeated and finished ids are harmless.
  for (const char* id : {"s1", "never-started", "", "bad id/ü"}) {
    // Cancel does not reject a malformed id: the empty one and the one with a blank and a slash,
    // which ai_chat_start would refuse, are answered with null like the others.
    auto reply = call("ai_chat_cancel", Json{{"id", id}});
    EXPECT_TRUE(reply->ok);
    EXPECT_EQ(reply->value, nullptr);
  }
}

// A second start takes over the entry of the first chat without stopping it. The first job goes on
// sending under the same id until its stream ends, but a cancel no longer finds it.
TEST_F(AiProvider, SecondStartUnderOneIdLeavesTheFirstRunningUncancellable) {
  // Set by the test and read by the provider's handler on another thread, hence atomic.
  std::atomic<bool> release{false};
  server.route("dup", [&](Connection& c) {
    // Both requests come in on one route, so the model name in the body tells them apart.
    std::string model = Json::parse(c.request().body)["model"];
    c.stream_head();
    c.chunk(openai_piece(model));
    // The second chat stays open until its client goes away; the first waits for release, or about
    // 5 s at most.
    if (model == "two") return hold_open(c);
    for (int i = 0; i < 2500 && !release; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    c.chunk("data: [DONE]\n\n");
    c.end_chunks();
  });
  auto wait_events = [&](size_t n) {
    for (int i = 0; i < 2500 && events("dup").size() < n; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  };
  Json first = request("dup"), second = request("dup");
  first["model"] = "one";
  second["model"] = "two";
  ASSERT_TRUE(call("ai_chat_start", Json{{"id", "dup"}, {"request", first}})->ok);
  // The first piece must be in before the second start, or the order of the two events would be
  // left to chance.
  wait_events(1);
  ASSERT_TRUE(call("ai_chat_start", Json{{"id", "dup"}, {"request", second}})->ok);
  wait_events(2);
  ASSERT_EQ(events("dup"), (std::vector<Json>{chunk("one"), chunk("two")}));

  call("ai_chat_cancel", Json{{"id", "dup"}});  // reaches the second job only
  // Only the handler of "two" counts closes, so a count of one proves that the cancel reached the
  // second job.
  EXPECT_TRUE(server.wait_closed(1));
  release = true;
  // The done can only stem from the first job, since the second was cancelled; this shows that the
  // first ran on to its regular end.
  EXPECT_EQ(until_final("dup"), (std::vector<Json>{chunk("one"), chunk("two"), done()}));
}

// Ten chats run side by side with thirty pieces each. A text names its chat and its position, such
// as m3:17, so a piece that strays into another chat or overtakes its neighbour breaks the
// comparison.
TEST_F(AiProvider, ManyChatsAtOnceKeepTheirOwnEventsInOrder) {
  server.route("many", [&](Connection& c) {
    std::string model = Json::parse(c.request().body)["model"];
    c.stream_head();
    for (int i = 0; i < 30; ++i) c.chunk(openai_piece(model + ":" + std::to_string(i)));
    c.chunk("data: [DONE]\n\n");
    c.end_chunks();
  });
  const int kChats = 10;
  for (int n = 0; n < kChats; ++n) {
    Json r = request("many");
    r["model"] = "m" + std::to_string(n);
    ASSERT_TRUE(
        call("ai_chat_start", Json{{"id", "many" + std::to_string(n)}, {"request", r}})->ok);
  }
  // Reading starts only after all chats were started. The sink keeps the events of the other ids
  // while one is being waited for, so the order of reading does not matter.
  for (int n = 0; n < kChats; ++n) {
    std::vector<Json> expected;
    for (int i = 0; i < 30; ++i)
      expected.push_back(chunk("m" + std::to_string(n) + ":" + std::to_string(i)));
    expected.push_back(done());
    EXPECT_EQ(until_final("many" + std::to_string(n)), expected);
  }
}

// One large write holds 3000 pieces, and the page must still get 3001 separate events in order.
// What is bounded is the number and size of the hand-overs that carry them.
TEST_F(AiProvider, PiecesOfOneReadReachThePageInBatchesOfBoundedSize) {
  const int kPieces = 3000;
  server.route("burst", [&](Connection& c) {
    c.stream_head();
    std::string body;
    for (int i = 0; i < kPieces; ++i) body += openai_piece("p" + std::to_string(i));
    c.chunk(body + "data: [DONE]\n\n");
    c.end_chunks();
  });
  ASSERT_TRUE(call("ai_chat_start", Json{{"id", "burst"}, {"request", request("burst")}})->ok);
  std::vector<Json> expected;
  for (int i = 0; i < kPieces; ++i) expected.push_back(chunk("p" + std::to_string(i)));
  expected.push_back(done());
  EXPECT_EQ(until_final("burst"), expected);
  // Taken only now, because until_final locks the same mutex itself through events().
  std::lock_guard lock(fake.sink->mutex);
  // 3000 / 20 allows fewer than 150 hand-overs, so a batch has to carry more than 20 pieces on
  // average.
  auto& batches = fake.sink->batch_bytes;
  // Not one hand-over per piece, and none so large that the page would be slow to take it.
  EXPECT_LT(batches.size(), static_cast<size_t>(kPieces / 20));
  // The list cannot be empty here if the events above arrived, so there is a largest element to
  // look at.
  EXPECT_LE(*std::max_element(batches.begin(), batches.end()), 9000u);
}

TEST_F(AiProvider, WaitingChatsHoldNoWorkerOfTheRuntime) {
  // More chats waiting for a silent server than the runtime has workers: the commands that run
  // as tasks still answer.
  server.route("silent", [&](Connection& c) { hold_open(c); });
  server.route("list", [&](Connection& c) {
    c.respond(200, "application/json", R"({"data":[{"id":"m"}]})");
  });
  const int kChats = 12;
  for (int n = 0; n < kChats; ++n) {
    ASSERT_TRUE(call("ai_chat_start",
                     Json{{"id", "wait" + std::to_string(n)}, {"request", request("silent")}})
                    ->ok);
  }
  // The model list is asked for only when all twelve requests are at the server; earlier, some
  // chats might not be waiting yet and the test would prove less.
  ASSERT_TRUE(server.wait_requests(kChats));
  auto listed = call("ai_models", Json{{"baseUrl", server.base("list")}});
  EXPECT_TRUE(listed->ok);
  // In braces this is an array with one string, not the string itself.
  EXPECT_EQ(listed->value, Json{"m"});
  for (int n = 0; n < kChats; ++n) cancel_chat(fake.app, "wait" + std::to_string(n));
  EXPECT_TRUE(server.wait_closed(kChats));
  // events() pumps the main loop again, so an event sent late by a cancelled chat would show up
  // here.
  for (int n = 0; n < kChats; ++n) EXPECT_TRUE(events("wait" + std::to_string(n)).empty());
}

// A rejected start is a failed reply and leaves neither an event nor an entry behind. The first
// case has a bad id as well as no request, and the missing request is what gets reported, so
// arguments are decoded before the id is checked. Ids are refused here for being empty, for having
// 65 characters, or for a dot, blank, slash or non-ASCII letter.
TEST_F(AiProvider, StartChecksArgumentsThenTheId) {
  struct Case {
    Json args;
    Json rejection;
  } cases[] = {
      {Json{{"id", "bad id"}},
       "invalid args `request` for command `ai_chat_start`: command ai_chat_start missing required "
       "key request"},
      {Json{{"id", "x"},
            {"request",
             {{"base_url", "http://h"},
              {"model", "m"},
              {"messages", Json::array()},
              {"api", "Anthropic"}}}},
       "invalid args `request` for command `ai_chat_start`: unknown variant `Anthropic`, expected "
       "`openai` or `anthropic`"},
      {Json{{"id", std::string(65, 'a')}, {"request", request("x")}}, "ungültige Kennung"},
      {Json{{"id", ""}, {"request", request("x")}}, "ungültige Kennung"},
      {Json{{"id", "a.b"}, {"request", request("x")}}, "ungültige Kennung"},
      {Json{{"id", "a b"}, {"request", request("x")}}, "ungültige Kennung"},
      {Json{{"id", "a/b"}, {"request", request("x")}}, "ungültige Kennung"},
      {Json{{"id", "\xC3\xBC"}, {"request", request("x")}}, "ungültige Kennung"},
  };
  for (const auto& c : cases) {
    auto reply = call("ai_chat_start", c.args);
    EXPECT_FALSE(reply->ok);
    EXPECT_EQ(reply->value, c.rejection);
  }
  // Gives a job that was started by mistake the time to send something before the sink is found
  // empty.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  fake.main.pump();
  std::lock_guard lock(fake.sink->mutex);
  EXPECT_TRUE(fake.sink->events.empty());
  std::lock_guard state_lock(state->mutex);
  EXPECT_TRUE(state->chats.empty());
}

// A parsed object keeps one value per key, so the args alone no longer show that a key came twice.
// parse_page_json therefore notes the places of repeated keys, and they travel with the invocation
// to the decoder, which names the field. This holds for the request itself and for a message
// inside it.
TEST_F(AiProvider, ARequestWithAKeyGivenTwiceIsRefused) {
  struct Case {
    const char* args;  // as the page's text
    const char* rejection;
  } cases[] = {
      {R"({"id":"d1","request":{"base_url":"http://h","model":"a","model":"b","messages":[]}})",
       "invalid args `request` for command `ai_chat_start`: duplicate field `model`"},
      {R"({"id":"d2","request":{"base_url":"http://h","model":"a","messages":[)"
       R"({"role":"user","content":"x","content":"y"}]}})",
       "invalid args `request` for command `ai_chat_start`: duplicate field `content`"},
  };
  for (const auto& c : cases) {
    std::vector<Json::json_pointer> repeated;
    Json args = parse_page_json(c.args, &repeated);
    // Dispatches by hand, because call() has no way to pass the repeated keys along.
    auto reply = std::make_shared<CapturedReply>();
    ASSERT_TRUE(table.dispatch(
        fake.app, Invocation{"ai_chat_start", std::move(args), "main", reply, repeated}));
    ASSERT_TRUE(reply->wait());
    EXPECT_FALSE(reply->ok) << c.args;
    EXPECT_EQ(reply->value, c.rejection);
  }
  std::lock_guard lock(state->mutex);
  EXPECT_TRUE(state->chats.empty());
}

// In the OpenAI style some ids are filtered out, here the text-embedding, whisper, dall-e and
// search-preview ones, while nomic-embed-text stays; the Anthropic style keeps them all. Both drop
// entries without a string id, such as the 5 and the one with only a name, and list a repeated id
// once. The order goes by byte value, so "B" comes before "a".
TEST_F(AiProvider, ModelListFilteredSortedAndClassified) {
  server.route("list", [&](Connection& c) {
    c.respond(
        200, "application/json",
        R"({"object":"list","data":[{"id":"b"},{"id":"text-embedding-3-small"},{"id":"B"},)"
        R"({"id":"whisper-1"},{"id":"dall-e-3"},{"id":"nomic-embed-text"},{"id":5},{"name":"x"},)"
        R"({"id":"a"},{"id":"b"},{"id":"gpt-4o-search-preview"}]})");
  });
  server.route("empty",
               [&](Connection& c) { c.respond(200, "application/json", R"({"data":[]})"); });
  // JSON without a data field counts as an empty list, while the HTML page below, which is no JSON
  // at all, is an error.
  server.route("nodata",
               [&](Connection& c) { c.respond(200, "application/json", R"({"models":[]})"); });
  server.route("html", [&](Connection& c) { c.respond(200, "text/html", "<html>hi</html>"); });
  server.route("denied", [&](Connection& c) {
    c.respond(
        401, "application/json",
        R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})");
  });
  struct Case {
    Json args;
    bool ok;
    Json value;
  } cases[] = {
      {Json{{"baseUrl", server.base("list")}}, true, Json{"B", "a", "b", "nomic-embed-text"}},
      {Json{{"baseUrl", server.base("list")}, {"apiKey", "k"}, {"api", "anthropic"}}, true,
       Json{"B", "a", "b", "dall-e-3", "gpt-4o-search-preview", "nomic-embed-text",
            "text-embedding-3-small", "whisper-1"}},
      {Json{{"baseUrl", server.base("empty")}, {"apiKey", nullptr}, {"api", nullptr}}, true,
       Json::array()},
      {Json{{"baseUrl", server.base("nodata")}}, true, Json::array()},
      {Json{{"baseUrl", server.base("html")}}, false,
       Json{{"kind", "bad_response"}, {"message", "unlesbare Modellliste"}}},
      {Json{{"baseUrl", server.base("denied")}, {"api", "anthropic"}}, false,
       Json{{"kind", "unauthorized"}, {"message", "invalid x-api-key"}}},
      {Json{{"baseUrl", "localhost:11434"}}, false,
       Json{{"kind", "bad_url"}, {"message", "ungültige Adresse"}}},
      {Json{{"baseUrl", server.base("list")}, {"api", "OpenAI"}}, false,
       "invalid args `api` for command `ai_models`: unknown variant `OpenAI`, expected `openai` or "
       "`anthropic`"},
  };
  for (const auto& c : cases) {
    auto reply = call("ai_models", c.args);
    EXPECT_EQ(reply->ok, c.ok) << c.args;
    EXPECT_EQ(reply->value, c.value) << c.args;
  }
  auto requests = server.requests();
  // The cases run one after another, so the first request is the list without a key and the second
  // the one in the Anthropic style with key "k".
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/list/models");
  EXPECT_EQ(requests[0].header("Authorization"), "<absent>");
  EXPECT_EQ(requests[0].header("Accept"), "<absent>");
  // The limit parameter belongs to the Anthropic style only; the path above has none.
  EXPECT_EQ(requests[1].path, "/list/models?limit=1000");
  EXPECT_EQ(requests[1].header("x-api-key"), "k");
  EXPECT_EQ(requests[1].header("anthropic-version"), "2023-06-01");

  auto refused = call(
      "ai_models", Json{{"baseUrl", "http://127.0.0.1:" + std::to_string(testing::closed_port())}});
  EXPECT_EQ(refused->value["kind"], "unreachable");
}

// A listening socket whose accept queue is full: a further connect stalls without an answer.
class StalledListener {
 public:
  StalledListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and the system picks a free one; getsockname reads it back below.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 0);
    socklen_t size = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    // Nothing ever calls accept, so with a backlog of 0 these few connects are enough to fill the
    // queue. They are non-blocking because one that finds the queue full would otherwise hold up
    // the constructor.
    for (int i = 0; i < 4; ++i) {
      int client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
      fillers_.push_back(client);
    }
    // Lets the handshakes settle, so that the queue is full before the test makes its own connect.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The fillers keep their places in the queue until here, so the object must live as long as a
  // test needs the stall.
  ~StalledListener() {
    for (int fd : fillers_) ::close(fd);
    ::close(fd_);
  }
  int port() const { return port_; }

 private:
  int fd_, port_;
  std::vector<int> fillers_;
};

// A model list of about 100 MB sent in pieces of 1 MB, with a pause after each: with its
// length announced (slow enough that the last byte comes just inside the 10 s) or chunked
// without one (slower than the limit).
void send_huge_list(Connection& c, bool sized, std::chrono::milliseconds pause) {
  // A piece is 1048576 bytes, and a hundred of them make 104857600.
  const size_t kPiece = 1 << 20, kPieces = 100;
  std::string piece;
  while (piece.size() + 24 < kPiece) piece += R"({"id":"model-xxxxx"},)";
  // The entries stop just short of the size and blanks fill the rest, which JSON allows between
  // values. Each piece thus ends after a whole entry and its comma, and the pieces can follow one
  // another.
  piece.resize(kPiece, ' ');
  // With this head and tail the full body is valid JSON, so a refusal of the list cannot be put
  // down to its syntax.
  const std::string head = R"({"data":[)", tail = R"({"id":"last"}]})";
  if (sized) {
    // Must equal the bytes sent below: 9 for the head, 104857600 for the pieces and 15 for the
    // tail, 104857624 in all.
    size_t total = head.size() + kPieces * kPiece + tail.size();
    c.send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(total) + "\r\n\r\n" + head);
  } else {
    c.stream_head(200, "application/json");
    c.chunk(head);
  }
  for (size_t i = 0; i < kPieces; ++i) {
    // A failed send means the client has gone away, as it does once it gives up on the list; the
    // handler then stops instead of sitting out the remaining pauses.
    if (!(sized ? c.send(piece) : c.chunk(piece))) return;
    std::this_thread::sleep_for(pause);
  }
  if (sized) {
    c.send(tail);
  } else {
    c.chunk(tail);
    c.end_chunks();
  }
}

TEST_F(AiProvider, HugeSlowModelListsEndWithinTheLimit) {
  // The pauses alone take 100 times 85 ms, or 8.5 s, which is within the limit of 10 s. For
  // "chunked" below they take 100 times 150 ms, or 15 s, which is beyond it.
  server.route("sized",
               [&](Connection& c) { send_huge_list(c, true, std::chrono::milliseconds(85)); });
  server.route("chunked",
               [&](Connection& c) { send_huge_list(c, false, std::chrono::milliseconds(150)); });
  for (const char* route : {"sized", "chunked"}) {
    auto started = std::chrono::steady_clock::now();
    auto reply = call("ai_models", Json{{"baseUrl", server.base(route)}});
    // Half a second above the limit of 10 s, as leeway for the start and the reply.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(10500))
        << route;
    EXPECT_FALSE(reply->ok) << route;
    // Both routes end in the same refusal. Even the chunked list, which would outlast the limit,
    // must give bad_response and not timeout.
    EXPECT_EQ(reply->value, (Json{{"kind", "bad_response"}, {"message", kModelListTooLarge}}))
        << route;
  }
}

// A connect that gets no answer counts as unreachable, for the model list and for a chat alike;
// timeout is kept for a server that was reached and then stayed silent.
TEST_F(AiProvider, StalledConnectIsUnreachableNotTimeout) {
  StalledListener stalled;
  // Milliseconds, first for the whole request and then for the connect. The shorter connect limit
  // has to strike here.
  ModelListOptions options{5000, 300};
  auto result = models("http://127.0.0.1:" + std::to_string(stalled.port()), options);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error()["kind"], "unreachable") << result.error();

  Json r = request("x");
  r["base_url"] = "http://127.0.0.1:" + std::to_string(stalled.port());
  ChatOptions chat_options;
  // Only the connect limit is shortened; the other options keep their defaults.
  chat_options.connect_timeout_ms = 300;
  ASSERT_TRUE(start_chat(fake.app, "stalled", *decode_chat_request(r), chat_options).ok());
  auto got = until_final("stalled");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["kind"], "unreachable") << got[0];
}

TEST_F(AiProvider, ModelListTotalTimeOut) {
  server.route("silent", [&](Connection& c) { hold_open(c); });
  // Sends a head and the start of the JSON before it falls silent, to show that the limit covers
  // the body as well as the wait for the head.
  server.route("slow-body", [&](Connection& c) {
    c.stream_head(200, "application/json");
    c.chunk("{\"data\":[");
    hold_open(c);
  });
  for (const char* route : {"silent", "slow-body"}) {
    // The reverse of the stalled connect: 300 ms for the whole request and 5 s for the connect, so
    // with a server that accepts at once the total limit is the one that strikes.
    auto result = models(server.base(route), {300, 5000});
    ASSERT_FALSE(result.ok()) << route;
    EXPECT_EQ(result.error(), (Json{{"kind", "timeout"}, {"message", ""}})) << route;
  }
}

}  // namespace
}  // namespace kavrin::ai
