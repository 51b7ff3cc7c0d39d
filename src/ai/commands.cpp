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
  cancel_chat(call.app, *id);
  return Json(nullptr);
}

Result<Json> ai_models(CommandCall& call) {
  auto base = read_string(call, "baseUrl");
  if (!base) return base.failure();
  auto key = read_optional_string(call, "apiKey");
  if (!key) return key.failure();
  auto api = read_optional_value(call, "api");
  if (!api) return api.failure();
  ApiStyle style = ApiStyle::OpenAi;
  if (!(*api)->is_null()) {
    auto decoded = decode_api_style(**api);
    if (!decoded) return argument_error(call, "api", decoded.error().get<std::string>());
    style = *decoded;
  }
  return list_models(*base, *key, style);
}

}  // namespace

void register_commands(CommandTable& table) {
  table.add("ai_chat_start", ai_chat_start);
  table.add("ai_chat_cancel", ai_chat_cancel);
  table.add("ai_models", ai_models);
}

}  // namespace kavrin::ai
