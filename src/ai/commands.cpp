/*
 * Connects the ai commands to the chat and model-list code. Each handler reads its arguments from
 * the call, ends with the first argument error it meets and otherwise hands over to start_chat,
 * cancel_chat or list_models.
 */
#include "ai/commands.h"

#include "ai/chat.h"
#include "ai/models.h"
#include "dispatch/arguments.h"

namespace kavrin::ai {
namespace {

Result<Json> ai_chat_start(CommandCall& call) {
  auto id = read_string(call, "id");
  if (!id) return id.failure();
  auto raw = read_value(call, "request");
  if (!raw) return raw.failure();
  auto request = decode_chat_request(**raw);
  if (!request) return argument_error(call, "request", request.error().get<std::string>());
  return start_chat(call.app, *id, std::move(*request));
}

Result<Json> ai_chat_cancel(CommandCall& call) {
  auto id = read_string(call, "id");
  if (!id) return id.failure();
  // The answer is null whether or not a chat ran under this id, so cancelling twice is no error.
  cancel_chat(call.app, *id);
  return Json(nullptr);
}

// Answers when the server has: the wait holds no worker.
void ai_models(CommandCall& call, ResponderPtr reply) {
  auto base = read_string(call, "baseUrl");
  if (!base) return reply->reject(base.error());
  auto key = read_optional_string(call, "apiKey");
  if (!key) return reply->reject(key.error());
  auto api = read_optional_value(call, "api");
  if (!api) return reply->reject(api.error());
  ApiStyle style = ApiStyle::OpenAi;
  // A null api keeps the OpenAI style set above.
  if (!(*api)->is_null()) {
    auto decoded = decode_api_style(**api);
    if (!decoded) {
      return reply->reject(argument_error(call, "api", decoded.error().get<std::string>()).error);
    }
    style = *decoded;
  }
  // The callback holds its own copy of reply, so the answer can still be given after this function
  // has returned.
  list_models(call.app.runtime(), *base, *key, style,
              [reply](Result<Json> result) { reply->answer(std::move(result)); });
}

}  // namespace

void register_commands(CommandTable& table) {
  table.add("ai_chat_start", ai_chat_start);
  table.add("ai_chat_cancel", ai_chat_cancel);
  table.add_deferred("ai_models", ai_models);
}

}  // namespace kavrin::ai
