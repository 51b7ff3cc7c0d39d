#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "host/result.h"

namespace kavrin::platform {

// A context on a loaded model. Destroying it frees the context; it holds a reference to its
// model, so the model outlives it. One run at a time.
class SpeechContext {
 public:
  virtual ~SpeechContext() = default;
  // Recognises 16 kHz mono samples (fewer than 2^31) in the given language; the text of the
  // result, or the failure's text.
  virtual Result<std::string> run(std::span<const float> samples, const std::string& language) = 0;
};

// A loaded model. Destroying the last reference frees it.
class SpeechModel {
 public:
  virtual ~SpeechModel() = default;
  virtual Result<std::unique_ptr<SpeechContext>> create_context() = 0;
};

// The on-device speech engine. Every failure is a readable text; none ends the process.
class SpeechEngine {
 public:
  virtual ~SpeechEngine() = default;
  // Loads the engine and checks that it is the version this program was built for. Done once
  // per process: the first outcome, good or bad, is the answer of every later call.
  virtual Status check_version() = 0;
  // Loads a model file with the engine's default parameters. Call after check_version().
  virtual Result<std::shared_ptr<SpeechModel>> load_model(const std::filesystem::path& path) = 0;
};

// The version of the speech library this program declares its interface for.
inline constexpr const char* kSpeechLibraryVersion = "0.4.1";

// The speech library (libtranscribe.so with its ggml libraries) at library, loaded with dlopen on
// the first check_version(). Its compute back-ends are looked for in the same folder.
std::shared_ptr<SpeechEngine> make_transcribe_engine(std::filesystem::path library);

// Where the build puts the speech library: beside the executable.
std::filesystem::path bundled_speech_library();

}  // namespace kavrin::platform
