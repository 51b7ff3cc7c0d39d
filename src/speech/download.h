#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "dispatch/command_error.h"
#include "host/app.h"
#include "host/result.h"
#include "speech/state.h"

namespace kavrin::speech {

inline constexpr const char* kNotConfigured =
    "Der Modell-Download ist in diesem Build nicht eingerichtet";
inline constexpr const char* kIncomplete =
    "Die Datei ist unvollständig (Verbindung abgebrochen). Beim nächsten Versuch geht es weiter.";
inline constexpr std::uint64_t kSpaceMargin = 52428800;  // 50 MiB beyond what is still to load

// "speech://dl/" + id
std::string download_channel(const std::string& id);

// speech_model_download: refuses a bad id with a plain string, else registers the download
// under id and starts it; its progress and its one final event go to download_channel(id).
Result<Json> start_download(App& app, const std::shared_ptr<SpeechState>& state,
                            const std::string& id, const std::optional<std::string>& dir);

// speech_model_cancel: ends the download registered under id at once (it reports "cancelled").
void cancel_download(SpeechState& state, const std::string& id);

// speech_model_remove: frees the loaded engine, then deletes the model file and its partial
// download. The engine is freed at once when it is idle; a transcription in progress is not
// waited for here: the engine is freed as soon as that transcription lets go of it.
Result<Json> remove_model(App& app, const std::shared_ptr<SpeechState>& state,
                          const std::optional<std::string>& dir);

}  // namespace kavrin::speech
