#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/endpoint.h"
#include "host/json.h"
#include "host/result.h"
#include "host/runtime.h"

namespace kavrin::ai {

// False for ids of models that do not chat (embeddings, speech, images, ...).
bool is_chat_model(std::string_view id);

// The most read of a model list: far above the largest lists served (well under 1 MiB).
inline constexpr std::uint64_t kModelListLimit = std::uint64_t{16} << 20;

struct ModelListOptions {
  long total_timeout_ms = 10000;  // connecting, sending, waiting and reading together
  long connect_timeout_ms = 5000;
};

// Asks the server for its models on the runtime's HTTP loop, holding no thread while it waits,
// and calls done on a worker with the ids, filtered by style, sorted by bytes, without
// duplicates; or with a CommandError.
void list_models(Runtime& runtime, const std::string& base_url,
                 const std::optional<std::string>& key, ApiStyle style,
                 std::function<void(Result<Json>)> done, ModelListOptions options = {});

}  // namespace kavrin::ai
