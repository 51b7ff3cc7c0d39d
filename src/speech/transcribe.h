#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "host/app.h"
#include "speech/errors.h"
#include "speech/state.h"

namespace kavrin::speech {

// The reply of speech_record_stop.
struct TranscriptResult {
  std::string text;
  float audio_secs = 0;  // the whole recording at 16 kHz, before trimming
  std::uint64_t ms = 0;  // from the processor check to the end of the job

  Json to_json() const;
};

// The audio as the engine gets it: mono, 16 kHz, trimmed to the speech.
struct PreparedAudio {
  std::vector<float> samples;
  float audio_secs = 0;
};

// too_short or no_speech when there is nothing to recognise.
std::variant<PreparedAudio, CommandError> prepare_audio(Recording recording);

// The whole transcription of one recording, on the blocking pool: the audio prepared, the
// processor and the model file checked, the engine loaded or reused, run, and the idle unload
// started after a success.
std::variant<TranscriptResult, CommandError> transcribe_job(
    App& app, const std::shared_ptr<SpeechState>& state, Recording recording,
    const std::filesystem::path& model, const std::string& language);

// Frees the engine when it has not been used for the idle limit and no transcription holds it;
// true when it did.
bool unload_if_idle(SpeechState& state);

// A timer that runs unload_if_idle once, the idle sleep from now.
void start_idle_unload(App& app, const std::shared_ptr<SpeechState>& state);

}  // namespace kavrin::speech
