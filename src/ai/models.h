#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/endpoint.h"
#include "host/json.h"
#include "host/result.h"

namespace kavrin::ai {

// False for ids of models that do not chat (embeddings, speech, images, ...).
bool is_chat_model(std::string_view id);

struct ModelListOptions {
  long total_timeout_ms = 10000;  // connecting, sending, waiting and reading together
  long connect_timeout_ms = 5000;
};

// The ids of the server's models, filtered by style, sorted by bytes, without duplicates; or
// a CommandError.
Result<Json> list_models(const std::string& base_url, const std::optional<std::string>& key,
                         ApiStyle style, ModelListOptions options = {});

}  // namespace kavrin::ai
