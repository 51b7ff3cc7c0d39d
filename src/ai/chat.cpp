#include "ai/chat.h"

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

// As JSON text, the form dump_json gives the event {type, text}: a stream has many pieces.
std::string event_chunk(std::string_view text) {
  constexpr std::string_view kHead = R"({"type":"chunk","text":)";
  std::string event;
  event.reserve(kHead.size() + text.size() + 8);
  event += kHead;
  append_json_string(event, text);
  event += '}';
  return event;
}
Json event_done() {
  return Json{{"type", "done"}};
}
Json event_error(const CommandError& error) {
  return Json{{"type", "error"}, {"kind", error.kind}, {"message", error.message}};
}

using Outcome = std::optional<std::optional<CommandError>>;

// About the most event text handed to the page in one batch: a page takes much longer for
// one very large batch than for the same events in parts of this size.
constexpr size_t kBatchBytes = 8 * 1024;

// One chat: its response as it arrives (a 2xx body as a stream of lines, any other body
// whole), then exactly one final event and the removal of its entry, unless it was cancelled.
class ChatReceiver : public http::Receiver {
 public:
  ChatReceiver(App& app, std::weak_ptr<AiState> state, std::string id, std::string channel,
               ApiStyle style, std::shared_ptr<http::Cancellation> cancellation,
               std::chrono::milliseconds idle)
      : app_(app),
        state_(std::move(state)),
        id_(std::move(id)),
        channel_(std::move(channel)),
        style_(style),
        cancellation_(std::move(cancellation)),
        idle_(idle) {}

  void on_head(const http::Head& head, http::BodyReading& reading) override {
    status_ = head.status;
    content_type_ = head.header("Content-Type").value_or("");
    streaming_ = head.status >= 200 && head.status <= 299;
    // Each piece of a stream must come within the idle limit; an error body has no limit.
    reading.idle_timeout = streaming_ ? idle_ : std::chrono::milliseconds(0);
  }

  // Runs under the cancellation's lock (the core's contract), so a cancelled chat emits no
  // further chunk.
  bool on_body(std::string_view piece) override {
    if (!streaming_) {
      error_body_.append(piece);
      return true;
    }
    lines_.append(piece);
    std::string_view line;
    bool more = true;
    while (more && lines_.next_line(line)) more = interpret(line);
    return more;
  }

  // The pieces of one network read go to the page together, in their order; so do those
  // before a line that ends the answer, with the final event (end).
  void on_read_end() override { emit_pending(); }

  void on_end(const http::Outcome& outcome) override { end(outcome_of(outcome)); }

  // The final event (with the chunks of a last line) and the removal of the entry; nothing
  // for a cancelled chat.
  void end(const Outcome& outcome) {
    if (!outcome) return;
    bool live = cancellation_->while_live([&] {
      emit_pending();
      (void)app_.events().emit(channel_, *outcome ? event_error(**outcome) : event_done());
    });
    if (!live) return;
    auto state = state_.lock();
    if (!state) return;
    std::lock_guard lock(state->mutex);
    state->chats.erase(id_);
  }

 private:
  // How the transfer's end ends the chat: nothing when it was cancelled, else done (no error)
  // or its error.
  Outcome outcome_of(const http::Outcome& outcome) {
    switch (outcome.end) {
      case http::End::Cancelled:
        return std::nullopt;
      case http::End::Stopped:
        return Outcome(error_);
      case http::End::Complete:
        if (!streaming_) return Outcome(classify_http_error(status(), error_body()));
        // The last line without a line feed, then the end of the answer.
        if (!lines_.empty()) interpret(lines_.take_rest());
        return Outcome(error_);
      case http::End::Failed:
      default:
        // A failure while reading an error body counts as an empty body.
        if (outcome.head_received && !streaming_) {
          return Outcome(classify_http_error(status(), ""));
        }
        return Outcome(classify_transport_error(outcome));
    }
  }

  std::uint16_t status() const { return static_cast<std::uint16_t>(status_); }
  std::string error_body() const { return decode_body(error_body_, content_type_); }

  void emit_pending() {
    if (pending_.empty()) return;
    (void)app_.events().emit_all(channel_, std::move(pending_));
    pending_.clear();
    pending_bytes_ = 0;
  }

  // False once the line ends the answer.
  bool interpret(std::string_view line) {
    LineOutcome outcome = parse_stream_line(style_, line);
    if (auto* chunk = std::get_if<LineChunk>(&outcome)) {
      pending_.push_back(event_chunk(chunk->text));
      pending_bytes_ += pending_.back().size();
      if (pending_bytes_ >= kBatchBytes) emit_pending();
      return true;
    }
    if (std::holds_alternative<LineNothing>(outcome)) return true;
    if (auto* error = std::get_if<CommandError>(&outcome)) error_ = *error;
    return false;
  }

  App& app_;
  std::weak_ptr<AiState> state_;
  std::string id_;
  std::string channel_;
  ApiStyle style_;
  std::shared_ptr<http::Cancellation> cancellation_;
  std::chrono::milliseconds idle_;
  long status_ = 0;
  std::string content_type_;
  bool streaming_ = false;
  LineBuffer lines_;
  std::vector<std::string> pending_;  // chunk events as JSON text
  size_t pending_bytes_ = 0;
  std::string error_body_;
  std::optional<CommandError> error_;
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

Result<http::Request> build_chat_request(const ChatRequest& chat) {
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
  http::Request request = open_ai_request("POST", url);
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
  auto cancellation = std::make_shared<http::Cancellation>();
  std::lock_guard lock(state->mutex);
  // Started under the lock, so that even a job that ends at once finds its entry to remove.
  TaskHandle task = app.runtime().spawn([&app, state, channel, id, request = std::move(request),
                                         cancellation, options](const CancelFlag&) {
    auto receiver = std::make_shared<ChatReceiver>(app, state, id, channel, request.api,
                                                   cancellation, options.idle);
    auto prepared = build_chat_request(request);
    if (!prepared) {
      receiver->end(Outcome(CommandError{kind::kBadUrl, prepared.error().value("message", "")}));
      return;
    }
    prepared->connect_timeout = std::chrono::milliseconds(options.connect_timeout_ms);
    app.runtime().http().start(std::move(*prepared), receiver, cancellation);
  });
  // A second start under the same id replaces the entry; the earlier job runs on.
  state->chats.insert_or_assign(id, ChatEntry{task, cancellation});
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
