#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "host/app.h"
#include "host/result.h"
#include "platform/audio_capture.h"
#include "speech/errors.h"
#include "speech/state.h"

namespace kavrin::speech {

inline constexpr const char* kLevelChannel = "speech://level";
inline constexpr const char* kAlreadyRecording = "Es läuft schon eine Aufnahme";
inline constexpr const char* kNotRecording = "Es läuft keine Aufnahme";
inline constexpr const char* kNoMicrophone = "kein Mikrofon gefunden";
inline constexpr const char* kMicrophoneSilent = "Das Mikrofon antwortet nicht";
inline constexpr const char* kRecorderCrashed = "Aufnahme abgestürzt";
inline constexpr const char* kStartFailed =
    "the device associated with the stream is no longer available";

using RecorderResult = std::variant<Recording, CommandError>;

// A recorder's stop flag; setting it wakes the recorder at once, so a stop never waits for the
// rest of a level interval.
class StopFlag {
 public:
  void set() {
    {
      std::lock_guard lock(mutex_);
      set_ = true;
    }
    changed_.notify_all();
  }
  bool is_set() const {
    std::lock_guard lock(mutex_);
    return set_;
  }
  // True once set, at the latest after the given time.
  bool wait_for(std::chrono::milliseconds period) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, period, [this] { return set_; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool set_ = false;
};

// The recording in progress: its stop flag, its thread and what the thread ends with.
struct Recorder {
  std::shared_ptr<StopFlag> stop;
  std::thread thread;
  std::future<RecorderResult> result;

  // A recorder nobody collected (the state ends with the process) is stopped, not abandoned.
  ~Recorder() {
    if (!thread.joinable()) return;
    stop->set();
    thread.join();
  }
};

// What the recorder thread and the capture callbacks share for one recording.
struct CaptureState {
  CaptureState(std::uint32_t rate, std::uint64_t channels, float max_seconds);

  std::mutex buffer_mutex;
  std::vector<float> samples;
  const std::uint64_t sample_cap;  // values kept at most; later ones still count for the level
  std::atomic<float> level{0.0f};  // the peak of the latest block
  std::mutex error_mutex;
  std::optional<std::string> capture_error;
};

// channels × ⌊rate × seconds⌋, the product taken in single precision and saturated.
std::uint64_t sample_cap_for(std::uint32_t rate, std::uint64_t channels, float max_seconds);

// The data callback: converts one block to floats, keeps what fits and stores its peak.
void capture_block(CaptureState& capture, platform::SampleFormat format,
                   const platform::SampleBlock& block);

// {"level", "secs"}, each null when not finite.
Json level_event(float level, float secs);

// The microphone names in the system's order; empty when they cannot be listed.
std::vector<std::string> device_names(platform::AudioHost& audio);

// speech_record_start: opens the device (the default one for an empty or unknown name) and
// answers once it records, fails, or stays silent for the ready wait.
Result<Json> start_recording(App& app, const std::shared_ptr<SpeechState>& state,
                             const std::optional<std::string>& device);

// speech_record_stop: ends the recording and transcribes it with the model in dir's folder.
Result<Json> stop_recording(App& app, const std::shared_ptr<SpeechState>& state,
                            const std::string& language, const std::optional<std::string>& dir);

// speech_record_cancel: ends the recording and drops it. Never waits for a device: a start in
// progress is told to end its fresh recording, and a running one is ended off this thread.
void cancel_recording(App& app, const std::shared_ptr<SpeechState>& state);

}  // namespace kavrin::speech
