/*
 * Turns one finished recording into text: the samples are cut down to the speech in them, an
 * engine is loaded or reused under the engine mutex, run on them, and its output cleaned. The
 * engine stays in the shared speech state between jobs, together with its model path and the time
 * of its last use. A successful run renews that time and arms a one-shot timer, whose handler
 * frees the engine if it has been unused for long enough.
 */
#include "speech/transcribe.h"

#include <cmath>

#include "host/text.h"
#include "speech/audio_prep.h"
#include "speech/status.h"

namespace kavrin::speech {
namespace {

using Clock = std::chrono::steady_clock;
constexpr float kMinimumSeconds = 0.5f;

// JSON has no NaN or infinity, so such a value goes out as null.
Json finite_or_null(float value) {
  return std::isfinite(value) ? Json(static_cast<double>(value)) : Json(nullptr);
}

CommandError engine_error(const Json& failure) {
  return CommandError{kind::kEngine,
                      failure.is_string() ? failure.get<std::string>() : dump_json(failure)};
}

// Loads the model at path and makes a context on it; the slot is not touched.
std::variant<std::unique_ptr<LoadedEngine>, CommandError> load_engine(
    platform::SpeechEngine& engine, const std::filesystem::path& path) {
  if (auto checked = engine.check_version(); !checked) return engine_error(checked.error());
  if (path.native().find('\0') != std::string::npos) {
    return CommandError{kind::kEngine, "Modellpfad enthält ein NUL-Zeichen"};
  }
  auto model = engine.load_model(path);
  if (!model) return engine_error(model.error());
  auto context = (*model)->create_context();
  if (!context) return engine_error(context.error());
  return std::make_unique<LoadedEngine>(
      LoadedEngine{path, Clock::now(), std::move(*model), std::move(*context)});
}

}  // namespace

Json TranscriptResult::to_json() const {
  return Json{{"text", text}, {"audio_secs", finite_or_null(audio_secs)}, {"ms", ms}};
}

std::variant<PreparedAudio, CommandError> prepare_audio(Recording recording) {
  if (recording.samples.empty()) return CommandError{kind::kTooShort, ""};
  std::vector<float> mono = mix_to_mono(std::move(recording.samples), recording.channels);
  std::vector<float> audio = resample_to_target(std::move(mono), recording.rate);
  const float seconds = static_cast<float>(audio.size()) / static_cast<float>(kTargetRate);
  // The limit is inclusive: at 16 kHz, 8000 samples make exactly 0.5 s and pass, 7999 do not.
  if (!(seconds >= kMinimumSeconds)) return CommandError{kind::kTooShort, ""};
  auto speech = find_speech(audio);
  if (!speech) return CommandError{kind::kNoSpeech, ""};
  // The tail goes first, because erasing the front would shift the samples and leave speech->end
  // too far back. With begin 100 and end 500, 500 samples remain, then 400.
  audio.resize(speech->end);
  audio.erase(audio.begin(), audio.begin() + static_cast<std::ptrdiff_t>(speech->begin));
  return PreparedAudio{std::move(audio), seconds};
}

std::variant<TranscriptResult, CommandError> transcribe_job(
    App& app, const std::shared_ptr<SpeechState>& state, Recording recording,
    const std::filesystem::path& model, const std::string& language) {
  auto prepared = prepare_audio(std::move(recording));
  if (auto* error = std::get_if<CommandError>(&prepared)) return *error;
  auto& audio = std::get<PreparedAudio>(prepared);

  const auto started = Clock::now();
  if (!state->services.cpu_supported()) return CommandError{kind::kCpuUnsupported, ""};
  if (!has_size(model, state->services.model.bytes)) return CommandError{kind::kNotInstalled, ""};

  std::string text;
  {
    // Held for load and run alike, so jobs take turns and the idle unload cannot free the engine
    // during a run.
    std::lock_guard lock(state->engine_mutex);
    // The slot changes only after a successful load; if the load fails, the former engine stays
    // usable.
    if (!state->engine || state->engine->model_path != model) {
      auto loaded = load_engine(*state->services.engine, model);
      if (auto* error = std::get_if<CommandError>(&loaded)) return *error;
      state->engine = std::move(std::get<std::unique_ptr<LoadedEngine>>(loaded));
    }
    auto result = state->engine->context->run(audio.samples, language);
    if (!result) return engine_error(result.error());
    state->engine->last_use = Clock::now();
    text = trim_unicode_space(decode_utf8_lossy(*result));
  }
  start_idle_unload(app, state);

  audio.samples = {};
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
  // Clamped before the cast, as a negative count would wrap to a huge unsigned number.
  return TranscriptResult{std::move(text), audio.audio_secs,
                          static_cast<std::uint64_t>(std::max<std::int64_t>(elapsed.count(), 0))};
}

bool unload_if_idle(SpeechState& state) {
  // An engine whose lock is held is in use, so not idle; the run that holds it starts a timer of
  // its own. No timer waits on a worker for a transcription.
  std::unique_lock lock(state.engine_mutex, std::try_to_lock);
  if (!lock || !state.engine) return false;
  // The cast drops fractions: 59.9 s unused counts as 59 and does not reach a limit of 60 s.
  auto unused =
      std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - state.engine->last_use);
  if (unused < state.services.timings.idle_limit) return false;
  state.engine.reset();
  return true;
}

void start_idle_unload(App& app, const std::shared_ptr<SpeechState>& state) {
  std::shared_ptr<asio::steady_timer> timer = app.runtime().make_timer();
  // A later run may have renewed last_use by the time this fires; the handler then does nothing,
  // and that run's own timer checks again.
  timer->expires_after(state->services.timings.idle_sleep);
  // The handler holds the timer, so it lives until it has fired; timers are never cancelled.
  timer->async_wait([timer, state](const asio::error_code& error) {
    if (!error) unload_if_idle(*state);
  });
}

}  // namespace kavrin::speech
