#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/app.h"
#include "host/result.h"
#include "speech/state.h"

namespace kavrin::speech {

// speech_model_remove: frees the loaded engine, then deletes the model file and its partial
// download. The engine is freed at once when it is idle; a transcription in progress is not
// waited for here: the engine is freed as soon as that transcription lets go of it.
Result<Json> remove_model(App& app, const std::shared_ptr<SpeechState>& state,
                          const std::optional<std::string>& dir);

}  // namespace kavrin::speech
