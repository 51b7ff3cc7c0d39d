#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "ai/endpoint.h"
#include "host/app.h"
#include "host/json.h"
#include "host/result.h"

namespace kavrin::ai {

struct Msg {
  std::string role;
  std::string content;
};

struct ChatRequest {
  std::string base_url;
  std::optional<std::string> api_key;
  std::string model;
  std::vector<Msg> messages;
  ApiStyle api = ApiStyle::OpenAi;
};

// The `request` argument; on failure the reader's reason, naming the expected shape.
Result<ChatRequest> decode_chat_request(const Json& value);

// The provider request of a chat: URL, headers and compact JSON body for its style.
Result<http::Request> build_chat_request(const ChatRequest& request);

struct ChatOptions {
  std::chrono::milliseconds idle{60000};  // longest wait for a piece of the body
  long connect_timeout_ms = 5000;
};

// Registers a chat under id in AiState and starts its job; events go to "ai://<id>".
// Rejects an id outside the rule with "ungültige Kennung".
Result<Json> start_chat(App& app, const std::string& id, ChatRequest request,
                        ChatOptions options = {});

// Aborts the chat under id, if any: it emits nothing more and its connection is closed.
void cancel_chat(App& app, const std::string& id);

}  // namespace kavrin::ai
