#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/http/loop.h"
#include "host/runtime.h"
#include "platform/audio_capture.h"
#include "platform/speech_engine.h"

namespace kavrin::speech {

inline constexpr const char* kModelFile = "cohere-transcribe-03-2026-Q4_K_M.gguf";
inline constexpr std::uint64_t kModelBytes = 1558162944;
inline constexpr const char* kModelsFolder = "models";

// Where the model comes from and what it must be. The product always takes the build's
// settings and kModelBytes; tests give a small file of their own.
struct ModelSource {
  std::string url;     // empty when this build has no download
  std::string sha256;  // 64 hexadecimal digits
  std::uint64_t bytes = kModelBytes;

  bool download_configured() const;
};

// The build's model source. A test build also takes KAVRIN_TEST_MODEL_URL, _SHA256 and _BYTES.
ModelSource build_model_source();

// The waits of dictation. The product uses these values; tests shorten them.
struct SpeechTimings {
  std::chrono::milliseconds ready_wait{10000};  // a starting recorder must answer within this
  std::chrono::milliseconds level_period{50};   // between two level events
  float max_record_seconds = 390.0f;            // a recording ends by itself after this
  std::chrono::milliseconds idle_sleep{61000};  // an idle unload looks after this
  std::chrono::seconds idle_limit{60};          // and frees an engine unused for this long
  std::chrono::milliseconds piece_wait{60000};  // a download waits this long for each piece
};

// The captured audio of one recording, frames interleaved, values in [-1, 1).
struct Recording {
  std::vector<float> samples;
  std::uint32_t rate = 0;
  std::uint64_t channels = 0;
};

// The cached engine. The context is declared last, so it is freed first, then the share of the
// model it was made on.
struct LoadedEngine {
  std::filesystem::path model_path;
  std::chrono::steady_clock::time_point last_use;
  std::shared_ptr<platform::SpeechModel> model;
  std::unique_ptr<platform::SpeechContext> context;
};

struct Recorder;

// The recorder slot. Its lock is only ever held for a moment: a start in progress is marked
// instead, so a cancel on the main thread never waits for a microphone.
struct RecorderSlot {
  std::mutex mutex;
  std::condition_variable changed;
  bool starting = false;          // a start waits for its recorder to get ready
  bool cancel_requested = false;  // a cancel came during that start
  std::shared_ptr<Recorder> recorder;
};

// Everything of dictation that outlives one command: the loaded engine, the recording in
// progress and the running downloads, each behind its own lock, with the services they use.
struct SpeechState {
  struct Services {
    std::shared_ptr<platform::SpeechEngine> engine;
    std::shared_ptr<platform::AudioHost> audio;
    ModelSource model;
    SpeechTimings timings;
    std::function<bool()> cpu_supported;  // whether this processor can run the engine
  };
  // The speech library beside the executable, PulseAudio and the build's model.
  static Services product_services();

  SpeechState() : SpeechState(product_services()) {}
  explicit SpeechState(Services services) : services(std::move(services)) {}

  // Engine slot.
  std::mutex engine_mutex;
  std::unique_ptr<LoadedEngine> engine;

  RecorderSlot recorder;

  // Downloads slot: request id to the cancellation of its download.
  std::mutex downloads_mutex;
  std::unordered_map<std::string, std::shared_ptr<http::Cancellation>> downloads;

  const Services services;
};

inline constexpr const char* kSpeechStateType = "kavrin_lib::speech::SpeechState";

}  // namespace kavrin::speech
