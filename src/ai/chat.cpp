#include "ai/chat.h"

#include "ai/http.h"
#include "ai/state.h"
#include "ai/stream_line.h"
#include "ai/text.h"
#include "dispatch/arguments.h"

namespace kavrin::ai {
namespace {

std::string missing_field(const char* name) {
  return std::string("missing field `") + name + "`";
}

Result<std::string> string_field(const Json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end()) return fail(missing_field(name));
  if (!it->is_string()) return fail(invalid_type(*it, "a string"));
  return it->get<std::string>();
}

Result<Msg> decode_msg(const Json& value) {
  if (!value.is_object()) return fail(invalid_type(value, "struct Msg"));
  auto role = string_field(value, "role");
  if (!role) return role.failure();
  auto content = string_field(value, "content");
  if (!content) return content.failure();
  return Msg{std::move(*role), std::move(*content)};
}

// Built member by member: an initializer list copies every value once more.
Json event_chunk(std::string text) {
  Json event = Json::object();
  event["type"] = "chunk";
  event["text"] = std::move(text);
  return event;
}
Json event_done() {
  return Json{{"type", "done"}};
}
Json event_error(const CommandError& error) {
  return Json{{"type", "error"}, {"kind", error.kind}, {"message", error.message}};
}

// Reads a chat response: a 2xx body as a stream of lines, any other body whole.
class ChatReader : public ResponseReader {
 public:
  ChatReader(App& app, std::string channel, ApiStyle style, Interrupt& interrupt,
             std::chrono::milliseconds idle)
      : app_(app),
        channel_(std::move(channel)),
        style_(style),
        interrupt_(interrupt),
        idle_(idle) {}

  std::chrono::milliseconds on_head(const ResponseHead& head) override {
    head_ = head;
    streaming_ = head.status >= 200 && head.status <= 299;
    return streaming_ ? idle_ : std::chrono::milliseconds(0);
  }

  bool on_body(std::string_view piece) override {
    if (!streaming_) {
      error_body_.append(piece);
      return true;
    }
    lines_.append(piece);
    std::string line;
    bool more = true;
    while (more && lines_.next_line(line)) more = interpret(line);
    emit_pending();
    return more;
  }

  // After the whole body: the last line without line feed, then the end of the answer.
  CommandError* finish_stream() {
    if (!lines_.empty()) interpret(lines_.take_rest());
    emit_pending();
    return final_error();
  }

  bool streaming() const { return streaming_; }
  const ResponseHead& head() const { return head_; }
  std::string error_body() const { return decode_body(error_body_, head_.content_type); }
  bool ended() const { return ended_; }
  CommandError* final_error() { return error_ ? &*error_ : nullptr; }

 private:
  // The pieces of one network read go to the page together, in their order.
  void emit_pending() {
    if (pending_.empty()) return;
    interrupt_.while_live([&] { (void)app_.events().emit_all(channel_, pending_); });
    pending_.clear();
  }

  // False once the line ends the answer.
  bool interpret(const std::string& line) {
    LineOutcome outcome = parse_stream_line(style_, line);
    if (auto* chunk = std::get_if<LineChunk>(&outcome)) {
      pending_.push_back(event_chunk(std::move(chunk->text)));
      return true;
    }
    if (std::holds_alternative<LineNothing>(outcome)) return true;
    ended_ = true;
    if (auto* error = std::get_if<CommandError>(&outcome)) error_ = *error;
    return false;
  }

  App& app_;
  std::string channel_;
  ApiStyle style_;
  Interrupt& interrupt_;
  std::chrono::milliseconds idle_;
  ResponseHead head_;
  bool streaming_ = false;
  bool ended_ = false;
  LineBuffer lines_;
  std::vector<Json> pending_;
  std::string error_body_;
  std::optional<CommandError> error_;
};

using Outcome = std::optional<std::optional<CommandError>>;

// How an exchange's end ends the chat: nothing when it was aborted, else done (no error) or
// its error.
Outcome chat_outcome(const ExchangeResult& result, ChatReader& reader) {
  switch (result.end) {
    case ExchangeEnd::Aborted:
      return std::nullopt;
    case ExchangeEnd::Stopped:
      return Outcome(reader.final_error() ? std::optional(*reader.final_error()) : std::nullopt);
    case ExchangeEnd::Idle:
      return Outcome(CommandError{kind::kTimeout, ""});
    case ExchangeEnd::Complete:
      if (!reader.streaming()) {
        return Outcome(classify_http_error(static_cast<std::uint16_t>(reader.head().status),
                                           reader.error_body()));
      }
      if (CommandError* error = reader.finish_stream()) return Outcome(*error);
      return Outcome(std::optional<CommandError>());
    case ExchangeEnd::Failed:
    default:
      // A failure while reading an error body counts as an empty body.
      if (result.head_received && !reader.streaming()) {
        return Outcome(classify_http_error(static_cast<std::uint16_t>(reader.head().status), ""));
      }
      return Outcome(classify_transport_error(result.error));
  }
}

// One chat: its exchange on the stream loop, then exactly one final event and the removal of
// its entry, unless it was cancelled.
class ChatJob : public StreamJob {
 public:
  ChatJob(App& app, std::weak_ptr<AiState> state, std::string id, const std::string& channel,
          ApiStyle style, std::shared_ptr<Interrupt> shared_interrupt,
          std::chrono::milliseconds idle)
      : app_(app),
        state_(std::move(state)),
        id_(std::move(id)),
        channel_(channel),
        reader_(app, channel, style, *shared_interrupt, idle) {
    interrupt = std::move(shared_interrupt);
  }

  ResponseReader& reader() override { return reader_; }
  void finished(const ExchangeResult& result) override { end(chat_outcome(result, reader_)); }

  void end(const Outcome& outcome) {
    if (!outcome) return;
    bool live = interrupt->while_live([&] {
      (void)app_.events().emit(channel_, *outcome ? event_error(**outcome) : event_done());
    });
    if (!live) return;
    auto state = state_.lock();
    if (!state) return;
    std::lock_guard lock(state->mutex);
    state->chats.erase(id_);
  }

 private:
  App& app_;
  std::weak_ptr<AiState> state_;
  std::string id_;
  std::string channel_;
  ChatReader reader_;
};

}  // namespace

Result<ChatRequest> decode_chat_request(const Json& value) {
  if (!value.is_object()) return fail(invalid_type(value, "struct ChatRequest"));
  ChatRequest request;
  auto base = string_field(value, "base_url");
  if (!base) return base.failure();
  request.base_url = std::move(*base);
  if (auto key = value.find("api_key"); key != value.end() && !key->is_null()) {
    if (!key->is_string()) return fail(invalid_type(*key, "a string"));
    request.api_key = key->get<std::string>();
  }
  auto model = string_field(value, "model");
  if (!model) return model.failure();
  request.model = std::move(*model);
  auto messages = value.find("messages");
  if (messages == value.end()) return fail(missing_field("messages"));
  if (!messages->is_array()) return fail(invalid_type(*messages, "a sequence"));
  for (const auto& item : *messages) {
    auto msg = decode_msg(item);
    if (!msg) return msg.failure();
    request.messages.push_back(std::move(*msg));
  }
  if (auto api = value.find("api"); api != value.end()) {
    auto style = decode_api_style(*api);
    if (!style) return style.failure();
    request.api = *style;
  }
  return request;
}

Result<HttpRequest> build_chat_request(const ChatRequest& chat) {
  auto base = normalize_base_url(chat.base_url);
  if (!base) return base.failure();
  auto message_json = [](const Msg& msg) {
    return Json{{"content", msg.content}, {"role", msg.role}};
  };
  Json body = Json::object();
  std::string url;
  if (chat.api == ApiStyle::Anthropic) {
    url = *base + "/messages";
    Json messages = Json::array();
    std::optional<std::string> system;
    for (const auto& msg : chat.messages) {
      if (msg.role == "system") {
        system = system ? *system + "\n\n" + msg.content : msg.content;
      } else {
        messages.push_back(message_json(msg));
      }
    }
    body["max_tokens"] = 16000;
    body["messages"] = std::move(messages);
    body["model"] = chat.model;
    body["stream"] = true;
    if (system) body["system"] = *system;
  } else {
    url = *base + "/chat/completions";
    Json messages = Json::array();
    for (const auto& msg : chat.messages) messages.push_back(message_json(msg));
    body["messages"] = std::move(messages);
    body["model"] = chat.model;
    body["stream"] = true;
  }
  HttpRequest request = open_ai_request("POST", url);
  request.set_header("Content-Type", "application/json");
  request.body = dump_json(body);
  apply_auth_headers(request, chat.api, chat.api_key);
  return request;
}

Result<Json> start_chat(App& app, const std::string& id, ChatRequest request, ChatOptions options) {
  if (!valid_id(id)) return fail(kInvalidId);
  auto state = app.state<AiState>();
  if (!state)
    return fail(std::string("state not managed for field `state` on command `ai_chat_start`"));
  std::string channel = "ai://" + id;
  auto interrupt = std::make_shared<Interrupt>();
  std::lock_guard lock(state->mutex);
  if (!state->loop) state->loop = std::make_shared<StreamLoop>();
  // Started under the lock, so that even a job that ends at once finds its entry to remove.
  TaskHandle task =
      app.runtime().spawn([&app, state, loop = state->loop, channel, id,
                           request = std::move(request), interrupt, options](const CancelFlag&) {
        auto job = std::make_shared<ChatJob>(app, state, id, channel, request.api, interrupt,
                                             options.idle);
        auto prepared = build_chat_request(request);
        if (!prepared) {
          job->end(Outcome(CommandError{kind::kBadUrl, prepared.error().value("message", "")}));
          return;
        }
        prepared->connect_timeout_ms = options.connect_timeout_ms;
        job->request = std::move(*prepared);
        loop->start(std::move(job));
      });
  // A second start under the same id replaces the entry; the earlier job runs on.
  state->chats.insert_or_assign(id, ChatEntry{task, interrupt});
  return Json(nullptr);
}

void cancel_chat(App& app, const std::string& id) {
  auto state = app.state<AiState>();
  if (!state) return;
  std::lock_guard lock(state->mutex);
  auto it = state->chats.find(id);
  if (it == state->chats.end()) return;
  it->second.abort();
  state->chats.erase(it);
}

}  // namespace kavrin::ai
