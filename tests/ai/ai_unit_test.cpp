// The AI module's pure pieces: error kinds, address checks, request bodies, stream lines.
#include <gtest/gtest.h>

#include <random>

#include "ai/chat.h"
#include "ai/endpoint.h"
#include "ai/errors.h"
#include "ai/models.h"
#include "ai/stream_line.h"
#include "ai/text.h"

namespace kavrin::ai {
namespace {

// U+00A0 as its two UTF-8 bytes. The tests put it at the ends of inputs to show that trimming
// covers Unicode spaces as well as ASCII ones.
const std::string kNbsp = "\xC2\xA0";

// The rows fix the order of the steps: controls go first, then the cut at 200, then the trim. With
// 199 "a", a space and "bbb", the cut keeps the space as character 200 and the trim then removes
// it; trimming before the cut would leave it at the end. The limit counts characters, not bytes:
// 199 "a" plus "ü" is 201 bytes and passes whole.
TEST(SanitizeMessage, DropsControlsKeepsTwoHundredCharactersTrims) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a\nb\tc", "abc"},
      {"  \x01\x7f \t ", ""},
      {"x\xC2\x85y\xC2\x9Fz", "xyz"},  // C1 controls
      {kNbsp + " hi " + kNbsp, "hi"},
      {std::string(500, 'a'), std::string(200, 'a')},
      {std::string(199, 'a') + " " + "bbb", std::string(199, 'a')},
      {std::string(300, '\x01') + "ok", "ok"},  // controls do not count
      {std::string(199, 'a') + "\xC3\xBC" + "z", std::string(199, 'a') + "\xC3\xBC"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_message(c.in), c.out) << c.in;
}

// Matching ignores case and needs more than one loose word: "quota" alone is no billing problem,
// and neither "model" nor "not found" is enough without the other kind of word.
TEST(WordTests, BillingAndMissingModel) {
  EXPECT_TRUE(mentions_billing("You EXCEEDED your current quota"));
  EXPECT_TRUE(mentions_billing("{\"type\":\"insufficient_quota\"}"));
  EXPECT_TRUE(mentions_billing("Your credit balance is too low"));
  EXPECT_FALSE(mentions_billing("quota"));
  EXPECT_TRUE(mentions_missing_model("not found: Model x"));
  EXPECT_TRUE(mentions_missing_model("the model name is unknown"));
  EXPECT_TRUE(mentions_missing_model("MODEL IS NOT LOADED"));
  EXPECT_FALSE(mentions_missing_model("unsupported parameter: top_k"));
  EXPECT_FALSE(mentions_missing_model("not found"));
  // The three bytes are U+212A, the Kelvin sign, whose Unicode lower case is the one-byte "k".
  // Such a character between the plain words must not upset the match on "model" and "unknown".
  EXPECT_TRUE(mentions_missing_model("model \xE2\x84\xAAnown? unknown"));
}

// Words in the body outrank the status: 429 with a quota text is billing, not rate limit, and 401
// with "credit balance is too low" is billing, not unauthorized. The message is taken from
// error.message; where that is blank, or "error" is a plain string, the whole body is used. The
// bad-response rows put "HTTP <status> " in front, and with an empty body the trailing space
// stays, as in "HTTP 418 ".
TEST(ClassifyHttpError, StatusAndBody) {
  struct Case {
    int status;
    std::string body;
    const char* kind;
    std::string message;
  } cases[] = {
      {402, "", kind::kBilling, ""},
      {429,
       R"({"error":{"message":"You exceeded your current quota, please check your plan.","type":"insufficient_quota"}})",
       kind::kBilling, "You exceeded your current quota, please check your plan."},
      {401, R"({"error":{"message":"credit balance is too low"}})", kind::kBilling,
       "credit balance is too low"},
      {400, R"({"error":{"message":"model x was not found"}})", kind::kModelMissing,
       "model x was not found"},
      {400, R"({"error":{"message":"unsupported parameter: top_k"}})", kind::kBadResponse,
       "HTTP 400 unsupported parameter: top_k"},
      {400, "the model name is unknown", kind::kModelMissing, "the model name is unknown"},
      {401,
       R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})",
       kind::kUnauthorized, "invalid x-api-key"},
      {403, "nope", kind::kUnauthorized, "nope"},
      {404, R"({"error":"model \"llama9\" not found"})", kind::kModelMissing,
       R"({"error":"model \"llama9\" not found"})"},
      {429, R"({"error":{"message":"Rate limit reached"}})", kind::kRateLimit,
       "Rate limit reached"},
      {500, R"({"error":{"message":"   "}})", kind::kServer, R"({"error":{"message":"   "}})"},
      {503, "", kind::kServer, ""},
      {529, R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})",
       kind::kOverloaded, "Overloaded"},
      {599, "x", kind::kServer, "x"},
      {418, "", kind::kBadResponse, "HTTP 418 "},
      {301, "moved", kind::kBadResponse, "HTTP 301 moved"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify_http_error(static_cast<std::uint16_t>(c.status), c.body),
              (CommandError{c.kind, c.message}))
        << c.status << " " << c.body;
  }
  // The table has short bodies only, so the length limit is checked here. The text is ASCII, so
  // 200 characters are also 200 bytes.
  EXPECT_LE(classify_http_error(500, std::string(500, 'x')).message.size(), 200u);
}

TEST(NormalizeBaseUrl, AcceptsAndRefuses) {
  struct Case {
    std::string in;
    const char* out;  // null: refused
  } cases[] = {
      {"  http://localhost:11434/v1//  ", "http://localhost:11434/v1"},
      {"\t" + kNbsp + "https://a.b/" + kNbsp, "https://a.b"},
      {"http://a", nullptr},
      {"http://ab", "http://ab"},
      {"https://a", "https://a"},
      {"HTTP://localhost", nullptr},
      {"ftp://localhost", nullptr},
      {"localhost:1234", nullptr},
      {"", nullptr},
      {"///", nullptr},
      {"http://local host", nullptr},
      {"http://localhost /", nullptr},
      {"http://h/v1?x=1", "http://h/v1?x=1"},
  };
  for (const auto& c : cases) {
    auto result = normalize_base_url(c.in);
    if (c.out) {
      // ASSERT leaves the test on failure, so the next line does not read a value that a refused
      // address doesn't have.
      ASSERT_TRUE(result.ok()) << c.in;
      EXPECT_EQ(*result, c.out);
    } else {
      ASSERT_FALSE(result.ok()) << c.in;
      // The error is compared as a whole object, so a changed key, an added field or another
      // wording fails here.
      EXPECT_EQ(result.error(), (Json{{"kind", "bad_url"}, {"message", "ungültige Adresse"}}));
    }
  }
}

TEST(AuthHeaders, ByStyleAndKey) {
  // Flattens the headers into one string, so a single comparison covers names, values, order and
  // the absence of extra headers.
  auto names = [](const http::Request& r) {
    std::string out;
    for (const auto& h : r.headers) out += h.name + "=" + h.value + ";";
    return out;
  };
  // A missing and an empty key both give no Authorization header. The key is passed on untrimmed:
  // " k " after "Bearer " gives two spaces in a row. The Anthropic rows carry the version header
  // even without a key.
  struct Case {
    ApiStyle style;
    std::optional<std::string> key;
    const char* headers;
  } cases[] = {
      {ApiStyle::OpenAi, std::nullopt, ""},
      {ApiStyle::OpenAi, "", ""},
      {ApiStyle::OpenAi, " k ", "Authorization=Bearer  k ;"},
      {ApiStyle::Anthropic, std::nullopt, "anthropic-version=2023-06-01;"},
      {ApiStyle::Anthropic, "k\xC3\xBC", "anthropic-version=2023-06-01;x-api-key=k\xC3\xBC;"},
  };
  for (const auto& c : cases) {
    // The bare request brings no headers of its own, as the first row with its empty expectation
    // shows, so what is listed afterwards comes from apply_auth_headers.
    http::Request request = open_ai_request("GET", "http://x/models");
    apply_auth_headers(request, c.style, c.key);
    EXPECT_EQ(names(request), c.headers);
    EXPECT_TRUE(http::request_problem(request).empty());
  }
  // Control characters in a key are not caught by apply_auth_headers but by request_problem
  // afterwards. The key with the NUL needs its explicit length of 3; built from the literal alone,
  // the string would end at "a" and be a valid key.
  for (std::string key :
       {std::string("a\nb"), std::string("a\rb"), std::string("a\0b", 3), std::string("a\x7f")}) {
    http::Request request = open_ai_request("GET", "http://x/models");
    apply_auth_headers(request, ApiStyle::Anthropic, key);
    std::string problem = http::request_problem(request);
    EXPECT_FALSE(problem.empty());
    EXPECT_EQ(problem.find(key), std::string::npos);  // the key is never in a text
    // The outcome is put together by hand, so the mapping from a refused request to an error kind
    // is tested without any connection.
    http::Outcome refused{http::End::Failed, http::Cause::Invalid, problem};
    EXPECT_EQ(classify_transport_error(refused).kind, std::string_view(kind::kBadResponse));
  }
  // The counterpart to the refused keys: a tab and bytes from 0x80 upwards are allowed in a header
  // value, which is why the key with "ü" passes above.
  EXPECT_TRUE(http::valid_header_value("a\tb\x80\xff"));
}

TEST(ChatRequestDecoding, ShapesAndDefaults) {
  // Unknown fields are ignored both in the request and inside a message. Without "api" the style
  // falls back to OpenAi, and without "api_key" the key is empty.
  auto ok = decode_chat_request(Json::parse(
      R"({"base_url":"http://h","model":"m","messages":[{"role":"user","content":"c","x":1}],"extra":2})"));
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok->api, ApiStyle::OpenAi);
  EXPECT_FALSE(ok->api_key.has_value());
  // A null key is accepted, unlike a null base_url in the table below. The style may also be
  // written as an object with the variant as its key.
  auto anthropic = decode_chat_request(Json::parse(
      R"({"base_url":"http://h","api_key":null,"model":"m","messages":[],"api":{"anthropic":null}})"));
  ASSERT_TRUE(anthropic.ok());
  EXPECT_EQ(anthropic->api, ApiStyle::Anthropic);

  // Each row has one fault, so the table does not settle which fault is reported first when there
  // are several. Variant names are case-sensitive. The address "h" passes here, since decoding
  // checks types and not addresses; build_chat_request does that later.
  struct Case {
    const char* json;
    const char* reason;
  } cases[] = {
      {R"("x")", "invalid type: string \"x\", expected struct ChatRequest"},
      {R"({"model":"m","messages":[]})", "missing field `base_url`"},
      {R"({"base_url":null,"model":"m","messages":[]})", "invalid type: null, expected a string"},
      {R"({"base_url":"h","model":5,"messages":[]})",
       "invalid type: integer `5`, expected a string"},
      {R"({"base_url":"h","model":"m"})", "missing field `messages`"},
      {R"({"base_url":"h","messages":[]})", "missing field `model`"},
      {R"({"base_url":"h","model":"m","messages":[1]})",
       "invalid type: integer `1`, expected struct Msg"},
      {R"({"base_url":"h","model":"m","messages":[{"role":"user"}]})", "missing field `content`"},
      {R"({"base_url":"h","model":"m","messages":[],"api":"Anthropic"})",
       "unknown variant `Anthropic`, expected `openai` or `anthropic`"},
  };
  for (const auto& c : cases) {
    auto result = decode_chat_request(Json::parse(c.json));
    ASSERT_FALSE(result.ok()) << c.json;
    EXPECT_EQ(result.error(), c.reason);
  }
}

TEST(ChatRequestBody, ExactBytesPerStyle) {
  ChatRequest chat{" http://h/v1/ ",
                   "key",
                   "m\xC3\xBC",
                   {{"system", "A"}, {"user", "q \"1\"\n"}, {"system", "B"}},
                   ApiStyle::Anthropic};
  auto request = build_chat_request(chat);
  ASSERT_TRUE(request.ok());
  EXPECT_EQ(request->url, "http://h/v1/messages");
  EXPECT_EQ(
      *request->body,
      "{\"max_tokens\":16000,\"messages\":[{\"content\":\"q \\\"1\\\"\\n\",\"role\":\"user\"}],"
      "\"model\":\"m\xC3\xBC\",\"stream\":true,\"system\":\"A\\n\\nB\"}");
  // Content-Type comes first, ahead of the two headers that the key and the style bring.
  ASSERT_EQ(request->headers.size(), 3u);
  EXPECT_EQ(request->headers[0].name, "Content-Type");
  EXPECT_EQ(request->headers[0].value, "application/json");

  // With no system message the "system" field is left out altogether, not sent empty.
  chat.messages = {{"user", "q"}};
  // The expected text is split because a raw literal does not process \x escapes; the bytes of "ü"
  // need an ordinary literal in between.
  EXPECT_EQ(*build_chat_request(chat)->body,
            R"({"max_tokens":16000,"messages":[{"content":"q","role":"user"}],"model":"m)"
            "\xC3\xBC"
            R"(","stream":true})");

  // In this style system messages stay in the list at their own position, and no max_tokens is
  // sent.
  chat.api = ApiStyle::OpenAi;
  chat.messages = {{"user", "q"}, {"system", "s"}};
  request = build_chat_request(chat);
  EXPECT_EQ(request->url, "http://h/v1/chat/completions");
  EXPECT_EQ(
      *request->body,
      R"({"messages":[{"content":"q","role":"user"},{"content":"s","role":"system"}],"model":"m)"
      "\xC3\xBC"
      R"(","stream":true})");
  EXPECT_EQ(request->headers[1].value, "Bearer key");

  // An address without a scheme makes the whole build fail, so no request comes out of it.
  chat.base_url = "localhost";
  EXPECT_FALSE(build_chat_request(chat).ok());
}

TEST(ParseStreamLine, Outcomes) {
  using A = ApiStyle;
  auto chunk = [](std::string t) { return LineOutcome(LineChunk{std::move(t)}); };
  auto err = [](const char* k, std::string m = "") { return LineOutcome(CommandError{k, m}); };
  const LineOutcome nothing = LineNothing{}, done = LineDone{};
  // This text piece and the next one belong to one style each. Both are fed to both styles in the
  // table, where the wrong style must yield nothing rather than an error.
  const std::string delta =
      R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":" Hi\n"}})";
  const std::string openai =
      R"({"choices":[{"index":0,"delta":{"content":"Hi "},"finish_reason":null}]})";
  // The rows follow the order of decisions. "data:" must stand at the very start in lower case;
  // then [DONE] ends either style; then unreadable JSON is an error, while readable JSON that is
  // no object is ignored. An "error" field comes before any style rule, even when it is null, and
  // words in its message outrank its type. After that each style reads its own fields, and
  // "length" wins over text in the same line.
  struct Case {
    A style;
    std::string line;
    LineOutcome expected;
  } cases[] = {
      {A::OpenAi, "", nothing},
      {A::OpenAi, "\r\n", nothing},
      {A::Anthropic, "event: ping", nothing},
      {A::OpenAi, ": keep-alive", nothing},
      {A::OpenAi, " data: [DONE]", nothing},
      {A::OpenAi, "Data: [DONE]", nothing},
      {A::OpenAi, "data:[DONE]", done},
      {A::Anthropic, "data:  [DONE] \r\r\n", done},
      {A::OpenAi, "data:", err(kind::kBadResponse, kUnreadablePiece)},
      {A::OpenAi, "data:   ", err(kind::kBadResponse, kUnreadablePiece)},
      {A::Anthropic, "data: {", err(kind::kBadResponse, kUnreadablePiece)},
      {A::OpenAi, "data: {} x", err(kind::kBadResponse, kUnreadablePiece)},
      {A::OpenAi, "data: 5", nothing},
      {A::Anthropic, "data: [1,2]", nothing},
      {A::OpenAi, R"(data: {"error":{"type":"rate_limit_error","message":"slow\tdown "}})",
       err(kind::kRateLimit, "slowdown")},
      {A::Anthropic, R"(data: {"error":"the model foo was not found"})",
       err(kind::kModelMissing, "the model foo was not found")},
      {A::OpenAi, R"(data: {"error":{"type":"x","message":"insufficient_quota"}})",
       err(kind::kBilling, "insufficient_quota")},
      {A::Anthropic, R"(data: {"error":null})", err(kind::kServer)},
      {A::Anthropic,
       R"(data: {"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})",
       err(kind::kOverloaded, "Overloaded")},
      {A::OpenAi, R"(data: {"error":{"type":"timeout_error","message":"late"}})",
       err(kind::kTimeout, "late")},
      {A::OpenAi, R"(data: {"error":{"type":"not_found_error"}})", err(kind::kModelMissing)},
      {A::OpenAi, R"(data: {"error":{"type":"permission_error","message":"m"}})",
       err(kind::kUnauthorized, "m")},
      {A::OpenAi, R"(data: {"error":{"type":"authentication_error"}})", err(kind::kUnauthorized)},
      {A::OpenAi, R"(data: {"error":{"type":"billing_error"}})", err(kind::kBilling)},
      {A::OpenAi, R"(data: {"error":{"type":"server_error","message":"boom"}})",
       err(kind::kServer, "boom")},
      {A::Anthropic, "data: " + delta, chunk(" Hi\n")},
      {A::Anthropic, "data:\t" + delta + kNbsp + "\r\n", chunk(" Hi\n")},
      {A::OpenAi, "data: " + delta, nothing},
      {A::Anthropic,
       R"(data: {"type":"content_block_delta","delta":{"type":"input_json_delta","partial_json":"x"}})",
       nothing},
      {A::Anthropic,
       R"(data: {"type":"content_block_delta","delta":{"type":"text_delta","text":""}})", nothing},
      {A::Anthropic, R"(data: {"type":"message_delta","delta":{"stop_reason":"end_turn"}})",
       nothing},
      {A::Anthropic, R"(data: {"type":"message_delta","delta":{"stop_reason":"max_tokens"}})",
       err(kind::kTruncated)},
      {A::Anthropic,
       R"(data: {"type":"message_delta","delta":{"stop_reason":"refusal","stop_details":{"explanation":"no\n way"}}})",
       err(kind::kRefused, "no way")},
      {A::Anthropic, R"(data: {"type":"message_delta","delta":{"stop_reason":"refusal"}})",
       err(kind::kRefused)},
      {A::Anthropic, R"(data: {"type":"message_stop"})", done},
      {A::Anthropic, R"(data: {"type":"message_start","message":{}})", nothing},
      {A::OpenAi, "data: " + openai, chunk("Hi ")},
      {A::Anthropic, "data: " + openai, nothing},
      {A::OpenAi, "data: " + openai + "\r", chunk("Hi ")},
      {A::OpenAi, "data: " + std::string(R"({"choices":[{"delta":{"content":"\n"}}]})"),
       chunk("\n")},
      {A::OpenAi, R"(data: {"choices":[{"delta":{"content":""}}]})", nothing},
      {A::OpenAi, R"(data: {"choices":[{"delta":{"content":"x"},"finish_reason":"length"}]})",
       err(kind::kTruncated)},
      {A::OpenAi, R"(data: {"choices":[{"delta":{},"finish_reason":"stop"}]})", nothing},
      {A::OpenAi, R"(data: {"choices":[{"delta":{"role":"assistant"}}]})", nothing},
      {A::OpenAi, R"(data: {"choices":{"0":{"delta":{"content":"x"}}}})", chunk("x")},
      // A key given twice: the last value counts, whatever was below the first.
      {A::Anthropic,
       R"(data: {"type":"content_block_delta","delta":{"type":"text_delta","text":"a"},"delta":{"type":"text_delta"}})",
       nothing},
      {A::OpenAi, R"(data: {"choices":[{"delta":{"content":"a"}}],"choices":5})", nothing},
      {A::OpenAi, R"(data: {"choices":[{"delta":{"content":5}},{"delta":{"content":"b"}}]})",
       nothing},
      {A::OpenAi, R"(data: [{"choices":[{"delta":{"content":"a"}}]}])", nothing},
      {A::Anthropic, R"(data: {"delta":{"x":{"type":"message_stop"}},"type":"message_stop"})",
       done},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_stream_line(c.style, c.line), c.expected) << c.line;
  }
  // A line nested beyond the host's limit is unreadable, wherever the text would be.
  for (std::string inner : {R"({"delta":{"content":"x"}})", R"({"message":"x"})"}) {
    // The outer object, the "choices" array and the inner object add three levels to the brackets,
    // so the line ends up at the limit plus three.
    std::string line = "data: {\"choices\":[" + std::string(kJsonDepthLimit, '[') + inner +
                       std::string(kJsonDepthLimit, ']') + "]}";
    EXPECT_EQ(parse_stream_line(A::OpenAi, line), err(kind::kBadResponse, kUnreadablePiece));
  }
  // Although "error" is present, the result is the unreadable piece and not a server error: the
  // line has to be readable as a whole before its fields count.
  EXPECT_EQ(parse_stream_line(A::OpenAi, "data: {\"error\":" + std::string(100000, '[') +
                                             std::string(100000, ']') + "}"),
            err(kind::kBadResponse, kUnreadablePiece));
  // A carriage return inside the line stays part of it.
  EXPECT_EQ(parse_stream_line(A::OpenAi, "data: [DO\rNE]\r\n"),
            err(kind::kBadResponse, kUnreadablePiece));
  // The kind is judged on the raw message, the message is shortened.
  auto long_error = parse_stream_line(
      A::OpenAi, R"(data: {"error":{"message":")" + std::string(300, 'x') + R"( spend limit"}})");
  // The words "spend limit" stand behind 300 "x" and so beyond the cut at 200, yet they still
  // decide the kind.
  ASSERT_TRUE(std::holds_alternative<CommandError>(long_error));
  EXPECT_EQ(std::get<CommandError>(long_error),
            (CommandError{kind::kBilling, std::string(200, 'x')}));
}

// The line rules read off a fully parsed document: the reference that the quick reading of
// stream lines must agree with on every line, valid or not.
LineOutcome reference_parse(ApiStyle style, std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (line.size() < 5 || !line.starts_with("data:")) return LineNothing{};
  std::string_view payload = trim_unicode_space(line.substr(5));
  if (payload == "[DONE]") return LineDone{};
  // Bad JSON comes back as a discarded value, tested on the next line. The [DONE] check has to
  // come before this, since that marker is not valid JSON.
  Json value = parse_json(payload);
  if (payload.empty() || value.is_discarded())
    return CommandError{kind::kBadResponse, kUnreadablePiece};
  // Follows a path such as "/choices/0/delta/content" and returns the string found there. A
  // missing step, a wrong type and an empty string all give "", which suits the callers because
  // they treat these cases alike.
  auto at = [&](const char* pointer) -> std::string {
    const Json* node = &value;
    std::string_view rest(pointer);
    while (!rest.empty()) {
      // Drops the leading slash, so a path must begin with one. From "/choices/0" the step is
      // "choices" and the rest is "/0", again with its slash for the next turn.
      rest.remove_prefix(1);
      auto slash = rest.find('/');
      std::string step(rest.substr(0, slash));
      rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
      // In an object "0" is an ordinary key, so {"choices":{"0":…}} is read just like an array, as
      // the table expects.
      if (node->is_object()) {
        auto it = node->find(step);
        if (it == node->end()) return "";
        node = &*it;
      } else if (node->is_array() && step == "0") {
        // Indexing an empty array of a const value is undefined, so this is checked first.
        if (node->empty()) return "";
        node = &(*node)[0];
      } else {
        return "";
      }
    }
    return node->is_string() ? node->get<std::string>() : "";
  };
  // Stands before the style rules, and mere presence counts, so a null error is one too. The fixed
  // message marks the result for the comparison loop below.
  if (value.is_object() && value.contains("error")) {
    // Kinds of error objects are covered by the table; here only "some error" matters.
    return CommandError{kind::kServer, "error object"};
  }
  if (style == ApiStyle::Anthropic) {
    std::string type = at("/type");
    if (type == "content_block_delta") {
      if (at("/delta/type") == "text_delta" && !at("/delta/text").empty())
        return LineChunk{at("/delta/text")};
      return LineNothing{};
    }
    if (type == "message_delta") {
      std::string reason = at("/delta/stop_reason");
      if (reason == "refusal")
        return CommandError{kind::kRefused,
                            sanitize_message(at("/delta/stop_details/explanation"))};
      if (reason == "max_tokens") return CommandError{kind::kTruncated, ""};
      return LineNothing{};
    }
    if (type == "message_stop") return LineDone{};
    return LineNothing{};
  }
  // Has to come before the content check: a last piece with "cut" and "length" reports the
  // truncation, and its text is dropped.
  if (at("/choices/0/finish_reason") == "length") return CommandError{kind::kTruncated, ""};
  if (!at("/choices/0/delta/content").empty()) return LineChunk{at("/choices/0/delta/content")};
  return LineNothing{};
}

TEST(ParseStreamLine, AgreesWithAFullParseOnMangledLines) {
  // The seeds cover text in both styles, truncation, refusal, the end of a message and an error
  // object, with escapes, numbers and literals mixed in to exercise the JSON reading.
  const std::vector<std::string> seeds = {
      R"(data: {"id":"c","object":"chat.completion.chunk","choices":[{"index":0,"delta":{"content":"Hi \"x\"\n"},"finish_reason":null}]})",
      R"(data: {"choices":[{"index":0,"delta":{"content":"cut"},"finish_reason":"length"}],"usage":{"n":-1.5}})",
      R"(data: {"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"A\u00fc\ud83d\ude00"}})",
      R"(data: {"type":"message_delta","delta":{"stop_reason":"refusal","stop_details":{"explanation":"no"}},"usage":{"output_tokens":15}})",
      R"(data: {"type":"message_stop","x":[true,false,null,1e5,0.25,[],{}]})",
      R"(data: {"error":{"type":"overloaded_error","message":"Overloaded"}})",
  };
  // These are characters with a meaning in JSON syntax, numbers, literals or escapes, so an edit
  // often lands on the border between valid and invalid.
  const std::string alphabet = "{}[]\",:\\ 01-.eEtfnu/\t";
  // The seed is fixed and the standard defines this generator's sequence, so each run tests the
  // same lines and a failure can be repeated.
  std::mt19937 random(7);
  int checked = 0;
  for (const auto& seed : seeds) {
    for (int round = 0; round < 3000; ++round) {
      std::string line = seed;
      int edits = 1 + static_cast<int>(random() % 3);
      for (int e = 0; e < edits; ++e) {
        // The first 6 characters are "data: ". Edits start behind them, so the prefix stays whole
        // and no line is dismissed before its payload is looked at.
        size_t at = 6 + random() % (line.size() - 6);
        switch (random() % 3) {
          case 0:
            line.erase(at, 1);
            break;
          case 1:
            line.insert(at, 1, alphabet[random() % alphabet.size()]);
            break;
          default:
            line[at] = alphabet[random() % alphabet.size()];
        }
      }
      for (ApiStyle style : {ApiStyle::OpenAi, ApiStyle::Anthropic}) {
        LineOutcome expected = reference_parse(style, line);
        LineOutcome got = parse_stream_line(style, line);
        // The reference does not work out kinds for error objects, so here it is enough that the
        // parser also reports some error. These lines are not counted.
        if (auto* error = std::get_if<CommandError>(&expected);
            error && error->message == "error object") {
          ASSERT_TRUE(std::holds_alternative<CommandError>(got)) << line;
          continue;
        }
        ASSERT_EQ(got, expected) << line;
        ++checked;
      }
    }
  }
  // Guards against a loop that skips too much. 6 seeds with 3000 rounds and 2 styles make 36000
  // comparisons, 6000 of them from the error seed. Those of its lines that no longer parse are
  // compared in full, which lifts the count above 30000.
  EXPECT_GT(checked, 30000);
}

TEST(LineBuffer, CutsOnBytesWhateverThePieces) {
  // Holds a CRLF ending, an empty line, a two-byte character and an unfinished last line that
  // breaks off inside a character.
  const std::string body = "data: a\xC3\xBC\r\n\ndata: [DONE]\nrest\xC3";
  // The two cuts give three pieces, some of them empty. A cut at 8 splits the bytes of "ü", and
  // one at 10 falls between "\r" and "\n"; neither may change the result.
  for (size_t cut = 0; cut <= body.size(); ++cut) {
    for (size_t cut2 = cut; cut2 <= body.size(); cut2 += 3) {
      LineBuffer buffer;
      std::vector<std::string> lines;
      std::string_view line;
      for (auto piece : {body.substr(0, cut), body.substr(cut, cut2 - cut), body.substr(cut2)}) {
        buffer.append(piece);
        while (buffer.next_line(line)) lines.push_back(std::string(line));
      }
      // Lines keep their endings, and the unfinished rest must not appear among them.
      ASSERT_EQ(lines, (std::vector<std::string>{"data: a\xC3\xBC\r\n", "\n", "data: [DONE]\n"}))
          << cut << " " << cut2;
      // The lone byte 0xC3 has no partner and becomes U+FFFD. Decoding waits until the rest is
      // taken; done per piece, it would damage characters split by a cut.
      EXPECT_EQ(buffer.take_rest(), "rest\xEF\xBF\xBD");
      EXPECT_TRUE(buffer.empty());
    }
  }
}

TEST(Utf8, LossyDecodeReplacesEachBadSubpart) {
  // The literal is split because "b" is a hex digit and would otherwise be read as part of the \x
  // escape.
  EXPECT_EQ(decode_utf8_lossy("a\xFF"
                              "b"),
            "a\xEF\xBF\xBD"
            "b");
  // A sequence that starts well but breaks off counts as one bad part: two bytes, one replacement
  // character.
  EXPECT_EQ(decode_utf8_lossy("\xE2\x82"
                              "x"),
            "\xEF\xBF\xBDx");
  // An encoded surrogate. 0xA0 may not follow 0xED, so the three bytes are bad one by one and give
  // three replacements.
  EXPECT_EQ(decode_utf8_lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(decode_utf8_lossy("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");
  // Here the charset in the content type decides: 0xFC is "ü" in ISO-8859-1, though it would be
  // invalid as UTF-8.
  EXPECT_EQ(decode_body("\xFC", "text/plain; charset=ISO-8859-1"), "\xC3\xBC");
}

TEST(ChatModels, WordFilter) {
  for (const char* id : {"text-embedding-3", "whisper-1", "tts-1", "dall-e-3", "gpt-image-1",
                         "gpt-4o-audio", "gpt-4o-realtime", "omni-moderation", "davinci-002",
                         "babbage-002", "gpt-4o-search-preview", "gpt-4o-transcribe"}) {
    EXPECT_FALSE(is_chat_model(id)) << id;
  }
  // Near misses that must stay in the list: the filter is case-sensitive, so "Whisper-large"
  // passes, and "embed" alone does not count as "embedding".
  for (const char* id : {"gpt-4o", "Whisper-large", "nomic-embed-text", "llama3"}) {
    EXPECT_TRUE(is_chat_model(id)) << id;
  }
}

}  // namespace
}  // namespace kavrin::ai
