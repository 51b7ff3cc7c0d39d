#include "speech/recorder.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>

#include "speech/status.h"
#include "speech/transcribe.h"

namespace kavrin::speech {
namespace {

using Clock = std::chrono::steady_clock;
using platform::SampleFormat;

// The one answer of a starting recorder thread: ready, or why not. The thread closes it when it
// ends, so a thread that ends without answering is seen at once.
class ReadyChannel {
 public:
  void send(std::optional<CommandError> message) {
    std::lock_guard lock(mutex_);
    if (message_ || closed_) return;
    message_ = std::move(message);
    changed_.notify_all();
  }
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }
  // The answer: nothing inside for "ready"; nothing at all for no answer in time.
  std::optional<std::optional<CommandError>> wait_for(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return message_ || closed_; });
    return message_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::optional<CommandError>> message_;
  bool closed_ = false;
};

float seconds_since(Clock::time_point start) {
  return std::chrono::duration<float>(Clock::now() - start).count();
}

bool accepted_format(SampleFormat format) {
  return format == SampleFormat::I16 || format == SampleFormat::U16 || format == SampleFormat::F32;
}

std::shared_ptr<platform::InputDevice> choose_device(platform::AudioHost& audio,
                                                     const std::optional<std::string>& name,
                                                     bool* listing_failed) {
  if (name && !name->empty()) {
    auto devices = audio.input_devices();
    if (!devices) {
      *listing_failed = true;
      return nullptr;
    }
    for (const auto& device : *devices) {
      auto device_name = device->name();
      if (device_name && *device_name == *name) return device;
    }
  }
  return audio.default_input();
}

// The recorder thread's work, from choosing the device to the finished recording.
RecorderResult record_worker(App& app, SpeechState& state, const std::optional<std::string>& name,
                             const StopFlag& stop, ReadyChannel& ready) {
  auto refuse = [&](const char* kind, std::string message) -> RecorderResult {
    CommandError error{kind, std::move(message)};
    ready.send(error);
    return error;
  };
  bool listing_failed = false;
  auto device = choose_device(*state.services.audio, name, &listing_failed);
  if (!device) return refuse(kind::kNoDevice, kNoMicrophone);

  auto configured = device->default_config();
  if (auto* error = std::get_if<platform::AudioError>(&configured)) {
    return refuse(kind::kNoDevice, error->description());
  }
  const auto config = std::get<platform::InputConfig>(configured);
  const SpeechTimings& timings = state.services.timings;
  auto capture =
      std::make_shared<CaptureState>(config.rate, config.channels, timings.max_record_seconds);
  if (!accepted_format(config.format)) {
    return refuse(kind::kNoDevice, std::string("Aufnahmeformat ") +
                                       platform::sample_format_name(config.format) +
                                       " nicht unterstützt");
  }

  platform::StreamCallbacks callbacks;
  callbacks.data = [capture, format = config.format](const platform::SampleBlock& block) {
    capture_block(*capture, format, block);
  };
  callbacks.error = [capture](const platform::AudioError& error) {
    std::lock_guard lock(capture->error_mutex);
    capture->capture_error = error.description();
  };
  auto built = device->build_stream(config, std::move(callbacks));
  if (auto* error = std::get_if<platform::AudioError>(&built)) {
    return refuse(kind::kMicDenied, error->description());
  }
  auto stream = std::move(std::get<std::unique_ptr<platform::InputStream>>(built));
  if (!stream->start()) return refuse(kind::kMicDenied, kStartFailed);

  ready.send(std::nullopt);
  const auto started = Clock::now();
  while (seconds_since(started) < timings.max_record_seconds) {
    if (stop.wait_for(timings.level_period)) break;
    (void)app.events().emit(kLevelChannel,
                            level_event(capture->level.load(), seconds_since(started)));
    {
      std::lock_guard lock(capture->error_mutex);
      if (capture->capture_error) {
        std::string text = *capture->capture_error;
        stream.reset();
        return CommandError{kind::kRecording, std::move(text)};
      }
    }
  }
  // Closing waits for the capture thread, so no callback touches the samples any more.
  stream.reset();
  Recording recording;
  {
    std::lock_guard lock(capture->buffer_mutex);
    recording.samples = std::move(capture->samples);
  }
  recording.rate = config.rate;
  recording.channels = config.channels;
  return recording;
}

std::shared_ptr<Recorder> launch_recorder(App& app, const std::shared_ptr<SpeechState>& state,
                                          const std::optional<std::string>& name,
                                          const std::shared_ptr<ReadyChannel>& ready) {
  auto recorder = std::make_shared<Recorder>();
  recorder->stop = std::make_shared<StopFlag>();
  std::promise<RecorderResult> promise;
  recorder->result = promise.get_future();
  recorder->thread = std::thread(
      [&app, state, name, stop = recorder->stop, ready, promise = std::move(promise)]() mutable {
        try {
          promise.set_value(record_worker(app, *state, name, *stop, *ready));
        } catch (...) {
          promise.set_exception(std::current_exception());
        }
        ready->close();
      });
  return recorder;
}

// Stops the recorder and waits for its thread; what it ended with, or a crash as an error.
RecorderResult end_recorder(Recorder& recorder) {
  recorder.stop->set();
  if (recorder.thread.joinable()) recorder.thread.join();
  try {
    return recorder.result.get();
  } catch (...) {
    return CommandError{kind::kRecording, kRecorderCrashed};
  }
}

}  // namespace

CaptureState::CaptureState(std::uint32_t rate, std::uint64_t channels, float max_seconds)
    : sample_cap(sample_cap_for(rate, channels, max_seconds)) {
  // Thirty seconds without reallocating in the capture callback.
  const std::uint64_t reserve = static_cast<std::uint64_t>(rate) * channels * 30;
  if (reserve > 0) samples.reserve(static_cast<std::size_t>(std::min(reserve, sample_cap)));
}

std::uint64_t sample_cap_for(std::uint32_t rate, std::uint64_t channels, float max_seconds) {
  const float frames = static_cast<float>(rate) * max_seconds;
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t whole = 0;
  if (std::isfinite(frames) && frames > 0) {
    whole = frames >= 18446744073709551615.0f ? kMax : static_cast<std::uint64_t>(frames);
  } else if (frames > 0) {
    whole = kMax;
  }
  if (channels != 0 && whole > kMax / channels) return kMax;
  return whole * channels;
}

void capture_block(CaptureState& capture, SampleFormat format, const platform::SampleBlock& block) {
  constexpr float kScale = 1.0f / 32768.0f;
  std::lock_guard lock(capture.buffer_mutex);
  float peak = 0.0f;
  auto take = [&](float value) {
    if (capture.samples.size() < capture.sample_cap) capture.samples.push_back(value);
    const float magnitude = std::fabs(value);
    if (magnitude > peak) peak = magnitude;  // a not-a-number leaves the peak as it is
  };
  switch (format) {
    case SampleFormat::I16: {
      const auto* values = static_cast<const std::int16_t*>(block.data);
      for (std::size_t i = 0; i < block.samples; ++i) take(static_cast<float>(values[i]) * kScale);
      break;
    }
    case SampleFormat::U16: {
      const auto* values = static_cast<const std::uint16_t*>(block.data);
      for (std::size_t i = 0; i < block.samples; ++i) {
        take(static_cast<float>(static_cast<int>(values[i]) - 32768) * kScale);
      }
      break;
    }
    case SampleFormat::F32: {
      const auto* values = static_cast<const float*>(block.data);
      for (std::size_t i = 0; i < block.samples; ++i) take(values[i]);
      break;
    }
    default:
      break;
  }
  capture.level.store(peak);
}

Json level_event(float level, float secs) {
  auto number = [](float value) {
    return std::isfinite(value) ? Json(static_cast<double>(value)) : Json(nullptr);
  };
  return Json{{"level", number(level)}, {"secs", number(secs)}};
}

std::vector<std::string> device_names(platform::AudioHost& audio) {
  std::vector<std::string> names;
  auto devices = audio.input_devices();
  if (!devices) return names;
  for (const auto& device : *devices) {
    if (auto name = device->name()) names.push_back(std::move(*name));
  }
  return names;
}

Result<Json> start_recording(App& app, const std::shared_ptr<SpeechState>& state,
                             const std::optional<std::string>& device) {
  RecorderSlot& slot = state->recorder;
  {
    std::unique_lock lock(slot.mutex);
    // A start in progress ends within its ready wait; this one then sees its outcome.
    slot.changed.wait(lock, [&] { return !slot.starting; });
    if (slot.recorder) return CommandError{kind::kBusy, kAlreadyRecording}.failure();
    slot.starting = true;
    slot.cancel_requested = false;
  }
  auto ready = std::make_shared<ReadyChannel>();
  auto recorder = launch_recorder(app, state, device, ready);
  auto answer = ready->wait_for(state->services.timings.ready_wait);

  std::shared_ptr<Recorder> cancelled;
  {
    std::lock_guard lock(slot.mutex);
    slot.starting = false;
    if (answer && !*answer) {
      if (slot.cancel_requested) {
        cancelled = recorder;
      } else {
        slot.recorder = recorder;
      }
    }
    slot.cancel_requested = false;
    slot.changed.notify_all();
  }
  if (!answer) {
    // The thread goes on alone: when it still gets ready it finds stop set and closes.
    recorder->stop->set();
    recorder->thread.detach();
    return CommandError{kind::kNoDevice, kMicrophoneSilent}.failure();
  }
  if (*answer) {
    recorder->thread.join();
    return answer->value().failure();
  }
  if (cancelled) (void)end_recorder(*cancelled);
  return Json(nullptr);
}

Result<Json> stop_recording(App& app, const std::shared_ptr<SpeechState>& state,
                            const std::string& language, const std::optional<std::string>& dir) {
  RecorderSlot& slot = state->recorder;
  std::shared_ptr<Recorder> recorder;
  {
    std::unique_lock lock(slot.mutex);
    slot.changed.wait(lock, [&] { return !slot.starting; });
    recorder = std::move(slot.recorder);
  }
  if (!recorder) return CommandError{kind::kBusy, kNotRecording}.failure();
  RecorderResult ended = end_recorder(*recorder);
  if (auto* error = std::get_if<CommandError>(&ended)) return error->failure();

  const std::filesystem::path model = model_path(models_dir(dir, app.data_dir()));
  auto job = app.runtime().run_blocking(
      [&app, state, recording = std::move(std::get<Recording>(ended)), model, language]() mutable {
        return transcribe_job(app, state, std::move(recording), model, language);
      });
  auto outcome = job.get();
  if (!outcome) {
    const Json& failure = outcome.error();
    return CommandError{kind::kEngine,
                        failure.is_string() ? failure.get<std::string>() : dump_json(failure)}
        .failure();
  }
  if (auto* error = std::get_if<CommandError>(&*outcome)) return error->failure();
  return std::get<TranscriptResult>(*outcome).to_json();
}

void cancel_recording(App& app, const std::shared_ptr<SpeechState>& state) {
  RecorderSlot& slot = state->recorder;
  std::shared_ptr<Recorder> recorder;
  {
    std::lock_guard lock(slot.mutex);
    if (slot.starting) {
      slot.cancel_requested = true;
      return;
    }
    recorder = std::move(slot.recorder);
  }
  if (!recorder) return;
  recorder->stop->set();
  app.runtime().spawn_blocking([recorder](const CancelFlag&) { (void)end_recorder(*recorder); });
}

}  // namespace kavrin::speech
