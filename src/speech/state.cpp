#include "speech/state.h"

#include <cstdlib>

#include "build_config.h"
#include "speech/status.h"

namespace kavrin::speech {
namespace {

bool hex_digest(const std::string& text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

std::optional<std::string> test_setting(const char* name) {
  if constexpr (build::kTestBuild) {
    if (const char* value = std::getenv(name); value && *value) return std::string(value);
  }
  return std::nullopt;
}

}  // namespace

bool ModelSource::download_configured() const {
  // Without a digest nothing downloaded could be checked, so it is not tried at all.
  return !url.empty() && hex_digest(sha256);
}

ModelSource build_model_source() {
  ModelSource source{build::kModelUrl, build::kModelSha256, kModelBytes};
  if (auto url = test_setting("KAVRIN_TEST_MODEL_URL")) source.url = *url;
  if (auto digest = test_setting("KAVRIN_TEST_MODEL_SHA256")) source.sha256 = *digest;
  if (auto bytes = test_setting("KAVRIN_TEST_MODEL_BYTES")) {
    source.bytes = std::strtoull(bytes->c_str(), nullptr, 10);
  }
  return source;
}

SpeechState::Services SpeechState::product_services() {
  Services services;
  // A test build may run an engine of the test's own instead of the bundled library.
  auto library = test_setting("KAVRIN_TEST_SPEECH_LIBRARY");
  services.engine = platform::make_transcribe_engine(library ? std::filesystem::path(*library)
                                                             : platform::bundled_speech_library());
  services.audio = platform::make_pulse_audio_host();
  services.model = build_model_source();
  services.cpu_supported = &cpu_supported;
  return services;
}

}  // namespace kavrin::speech
