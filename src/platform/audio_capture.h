#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kavrin::platform {

enum class SampleFormat { I8, I16, I32, I64, U8, U16, U32, U64, F32, F64 };

// "I16", "F32", ...
const char* sample_format_name(SampleFormat format);

// What a capture device delivers when nothing else is asked of it.
struct InputConfig {
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;  // frames per second
  SampleFormat format = SampleFormat::F32;
};

// Why the audio layer could not do what was asked.
struct AudioError {
  enum class Kind {
    DeviceNotAvailable,
    StreamTypeNotSupported,
    StreamConfigNotSupported,
    InvalidArgument,
    StreamIdOverflow,
    BackendSpecific,
  };
  Kind kind = Kind::BackendSpecific;
  std::string detail;  // the system's own description, for BackendSpecific

  // The layer's text for the failure, e.g. "The requested device is no longer available.
  // For example, it has been unplugged."
  std::string description() const;
};

// One block of samples in the stream's format, frames interleaved.
struct SampleBlock {
  const void* data = nullptr;
  std::size_t samples = 0;  // values, not frames
};

// Both run on the layer's capture thread, one call at a time.
struct StreamCallbacks {
  std::function<void(const SampleBlock&)> data;
  std::function<void(const AudioError&)> error;  // the stream failed while capturing
};

// A capture stream. Destroying it stops the capture and waits until no callback runs any more.
class InputStream {
 public:
  virtual ~InputStream() = default;
  // Starts delivering blocks; false when the device is gone.
  virtual bool start() = 0;
};

class InputDevice {
 public:
  virtual ~InputDevice() = default;
  // Nothing when the name cannot be read.
  virtual std::optional<std::string> name() const = 0;
  virtual std::variant<InputConfig, AudioError> default_config() = 0;
  // A stream in the configuration's format with the layer's default block size, not started.
  virtual std::variant<std::unique_ptr<InputStream>, AudioError> build_stream(
      const InputConfig& config, StreamCallbacks callbacks) = 0;
};

// The system's capture devices. Every call may be made from any thread and waits a bounded time
// for the audio service.
class AudioHost {
 public:
  virtual ~AudioHost() = default;
  // The devices that can capture, in the system's order; nothing when the list cannot be read.
  virtual std::optional<std::vector<std::shared_ptr<InputDevice>>> input_devices() = 0;
  // The system's default capture device, or null when there is none.
  virtual std::shared_ptr<InputDevice> default_input() = 0;
};

// The session's PulseAudio server (PULSE_SERVER and the usual client configuration apply).
std::shared_ptr<AudioHost> make_pulse_audio_host();

}  // namespace kavrin::platform
