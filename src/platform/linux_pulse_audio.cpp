// Audio capture on PulseAudio through its asynchronous API. Each connection runs a threaded main
// loop of its own; a stream's loop thread is its capture thread. Every wait for the server has a
// deadline, so a hung server costs a caller seconds, never forever.
#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>

#include "platform/audio_capture.h"

namespace kavrin::platform {
namespace {

using Clock = std::chrono::steady_clock;
// The limit of a single wait, not of a whole call: opening a connection and then asking a question
// can use it up twice.
constexpr auto kServerWait = std::chrono::seconds(3);
constexpr pa_usec_t kTick = 20 * 1000;         // how often a waiting caller looks again
constexpr pa_usec_t kBlockLength = 20 * 1000;  // the capture block: 20 ms of audio
constexpr const char* kClientName = "Kavrin";

std::string error_text(pa_context* context) {
  return pa_strerror(pa_context_errno(context));
}

// A connection to the server, with its main loop running on a thread of its own.
class Connection {
 public:
  // Null, with the reason in *error, when the server cannot be reached in time.
  static std::unique_ptr<Connection> open(std::string* error) {
    auto connection = std::unique_ptr<Connection>(new Connection());
    // The constructor cannot report a failure, so missing parts are looked for here; the
    // destructor copes with either being null.
    if (!connection->loop_ || !connection->context_) {
      *error = "out of memory";
      return nullptr;
    }
    if (pa_threaded_mainloop_start(connection->loop_) < 0) {
      *error = "the audio main loop did not start";
      return nullptr;
    }
    // Declared after connection, so on the failure paths the lock is released before the
    // destructor takes it again and stops the loop.
    Lock lock(*connection);
    // PA_CONTEXT_NOAUTOSPAWN makes a missing server an error instead of starting one.
    if (pa_context_connect(connection->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      *error = error_text(connection->context_);
      return nullptr;
    }
    // Besides READY, a failed or terminated context ends the wait too, so a refused connection is
    // reported at once and not after the full server wait.
    bool settled = connection->wait([&] {
      auto state = pa_context_get_state(connection->context_);
      return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (!settled) {
      *error = "the audio server does not answer";
      return nullptr;
    }
    if (pa_context_get_state(connection->context_) != PA_CONTEXT_READY) {
      *error = error_text(connection->context_);
      return nullptr;
    }
    return connection;
  }

  // Must not run on the loop thread, which it joins. The state callback goes first because
  // disconnecting changes the state and would call it. The lock is given back before the stop,
  // since the loop thread needs it to finish.
  ~Connection() {
    if (loop_) {
      pa_threaded_mainloop_lock(loop_);
      if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
      }
      pa_threaded_mainloop_unlock(loop_);
      // Joins the loop thread: no callback of this connection runs after this.
      pa_threaded_mainloop_stop(loop_);
      pa_threaded_mainloop_free(loop_);
    }
  }

  // Holds the loop's lock; the server's callbacks run only while nobody holds it.
  class Lock {
   public:
    explicit Lock(Connection& connection) : loop_(connection.loop_) {
      pa_threaded_mainloop_lock(loop_);
    }
    ~Lock() { pa_threaded_mainloop_unlock(loop_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    // The loop itself is kept, not the Connection, so the lock can still be released after open()
    // has moved its pointer into the return value.
    pa_threaded_mainloop* loop_;
  };

  // With the lock held: waits until done() holds or the server wait runs out; false then.
  template <class Done>
  bool wait(Done done) {
    // pa_threaded_mainloop_wait has no time limit of its own, so a timer wakes the waiter every 20
    // ms to look at the clock. The wait gives up the lock while it sleeps, which lets callbacks
    // run. Not to be called from the loop thread.
    const auto deadline = Clock::now() + kServerWait;
    pa_time_event* tick = pa_context_rttime_new(context_, pa_rtclock_now() + kTick, &on_tick, this);
    bool reached = true;
    // The condition is tested before the clock, so an answer that arrives with the last wake-up
    // still counts.
    while (!done()) {
      if (Clock::now() >= deadline) {
        reached = false;
        break;
      }
      pa_threaded_mainloop_wait(loop_);
    }
    if (tick) pa_threaded_mainloop_get_api(loop_)->time_free(tick);
    return reached;
  }

  // With the lock held: waits for an operation to end; false when it ran out of time.
  bool finish(pa_operation* operation) {
    // A null operation means the request could not even be sent.
    if (!operation) return false;
    bool ended = wait([&] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
    // Cancelling guarantees that the operation's callback is not called any more. The callers pass
    // it pointers to their local variables, which are gone soon after this returns.
    if (!ended) pa_operation_cancel(operation);
    pa_operation_unref(operation);
    // True says that the operation stopped running, not that it succeeded; the outcome is up to
    // the caller's callback data.
    return ended;
  }

  void signal() { pa_threaded_mainloop_signal(loop_, 0); }
  pa_context* context() const { return context_; }

 private:
  Connection() : loop_(pa_threaded_mainloop_new()) {
    if (!loop_) return;
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), kClientName);
    if (context_) pa_context_set_state_callback(context_, &on_context_state, this);
  }

  static void on_context_state(pa_context*, void* self) {
    static_cast<Connection*>(self)->signal();
  }
  static void on_tick(pa_mainloop_api*, pa_time_event* event, const struct timeval*, void* self) {
    auto* connection = static_cast<Connection*>(self);
    connection->signal();
    // A time event fires once, so it is armed again for the next tick.
    pa_context_rttime_restart(connection->context_, event, pa_rtclock_now() + kTick);
  }

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
};

struct SourceInfo {
  std::string name;
  std::string description;
  bool monitor = false;
  pa_sample_spec spec{};
};

// The sources the server lists, monitors of outputs included; nothing when it cannot say.
std::optional<std::vector<SourceInfo>> list_sources(Connection& connection) {
  // Lives on this stack and is filled on the loop thread. That works because finish() waits for
  // the operation or cancels it before returning.
  struct Collector {
    Connection* connection;
    std::vector<SourceInfo> sources;
    bool failed = false;
  } collector{&connection, {}, false};
  Connection::Lock lock(connection);
  auto on_source = [](pa_context*, const pa_source_info* info, int end, void* data) {
    auto* collector = static_cast<Collector*>(data);
    // The server calls this with end 0 for each source, then once with a positive value at the end
    // of the list or a negative one on failure. info may be read just in the first case.
    if (end < 0) collector->failed = true;
    if (end != 0) {
      collector->connection->signal();
      return;
    }
    // Strings are copied because info is valid only during the callback. A source that monitors no
    // output has PA_INVALID_INDEX here.
    collector->sources.push_back({info->name ? info->name : "",
                                  info->description ? info->description : "",
                                  info->monitor_of_sink != PA_INVALID_INDEX, info->sample_spec});
  };
  if (!connection.finish(
          pa_context_get_source_info_list(connection.context(), on_source, &collector)) ||
      collector.failed) {
    return std::nullopt;
  }
  return std::move(collector.sources);
}

std::optional<std::string> default_source_name(Connection& connection) {
  struct Answer {
    Connection* connection;
    std::optional<std::string> name;
  } answer{&connection, std::nullopt};
  Connection::Lock lock(connection);
  auto on_server = [](pa_context*, const pa_server_info* info, void* data) {
    auto* answer = static_cast<Answer*>(data);
    // A failed query gives a null info, which leaves the name empty; the waiter is woken either
    // way.
    if (info && info->default_source_name) answer->name = info->default_source_name;
    answer->connection->signal();
  };
  if (!connection.finish(pa_context_get_server_info(connection.context(), on_server, &answer))) {
    return std::nullopt;
  }
  return answer.name;
}

AudioError backend_error(std::string detail) {
  return AudioError{AudioError::Kind::BackendSpecific, std::move(detail)};
}

// The format a shared client gets from the server: 16-bit sources as they are, every other
// format as floats (the server converts, as a system mixer does).
SampleFormat shared_format(pa_sample_format_t format) {
  // Both byte orders give I16, which pulse_format() then requests in the machine's own order. A
  // 24-bit source, for example, gives F32.
  return format == PA_SAMPLE_S16LE || format == PA_SAMPLE_S16BE ? SampleFormat::I16
                                                                : SampleFormat::F32;
}

// Formats without a counterpart here give nothing, which build_stream() reports as an unsupported
// configuration.
std::optional<pa_sample_format_t> pulse_format(SampleFormat format) {
  switch (format) {
    case SampleFormat::I16:
      return PA_SAMPLE_S16NE;
    case SampleFormat::I32:
      return PA_SAMPLE_S32NE;
    case SampleFormat::U8:
      return PA_SAMPLE_U8;
    case SampleFormat::F32:
      return PA_SAMPLE_FLOAT32NE;
    default:
      return std::nullopt;
  }
}

// Owns its connection, so its loop thread serves this stream alone. The callbacks run on that
// thread with the loop's lock held: they should be quick and must not destroy the stream, which
// would have the thread join itself.
class PulseStream : public InputStream {
 public:
  PulseStream(std::unique_ptr<Connection> connection, StreamCallbacks callbacks)
      : connection_(std::move(connection)), callbacks_(std::move(callbacks)) {}

  // The callbacks hold a pointer to this object, so they are cleared under the lock before the
  // stream is disconnected. The inner block ends before the reset because the lock must be
  // released while the loop still exists.
  ~PulseStream() override {
    {
      Connection::Lock lock(*connection_);
      pa_context_set_state_callback(connection_->context(), nullptr, nullptr);
      if (stream_) {
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
      }
    }
    connection_.reset();
  }

  // With nothing locked: creates the stream on the source and waits until it stands.
  std::optional<AudioError> connect(const std::string& source, const pa_sample_spec& spec) {
    Connection::Lock lock(*connection_);
    pa_context* context = connection_->context();
    stream_ = pa_stream_new(context, "Diktat", &spec, nullptr);
    if (!stream_) return backend_error(error_text(context));
    // The size of one sample of one channel, set before the read callback that divides by it can
    // run.
    sample_bytes_ = pa_sample_size(&spec);
    pa_stream_set_state_callback(stream_, &on_stream_state, this);
    pa_stream_set_read_callback(stream_, &on_read, this);
    pa_buffer_attr attributes;
    // The value -1 leaves a setting to the server. For recording, fragsize is the one that sets
    // the block length: 20 ms of 48 kHz stereo floats are 960 frames, or 7680 bytes.
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength = static_cast<std::uint32_t>(-1);
    attributes.prebuf = static_cast<std::uint32_t>(-1);
    attributes.minreq = static_cast<std::uint32_t>(-1);
    attributes.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kBlockLength, &spec));
    // The stream stays on this source: when the source goes, the stream fails instead of
    // moving silently to another microphone.
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY |
                                                PA_STREAM_START_CORKED);
    // Corked at the start, the stream delivers no audio until start() is called.
    if (pa_stream_connect_record(stream_, source.c_str(), &attributes, flags) < 0) {
      return failure_of(pa_context_errno(context));
    }
    // The context still has the callback from open() here, so a connection lost meanwhile also
    // wakes this wait.
    bool settled = connection_->wait([&] {
      auto state = pa_stream_get_state(stream_);
      return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    if (!settled) return backend_error("the audio server does not answer");
    if (pa_stream_get_state(stream_) != PA_STREAM_READY) {
      return failure_of(pa_context_errno(context));
    }
    // Errors up to this point are connect()'s return value; from here on they go to the error
    // callback. Both changes happen under the lock, so no state callback can run between them.
    pa_context_set_state_callback(context, &on_context_state, this);
    ready_ = true;
    return std::nullopt;
  }

  bool start() override {
    Connection::Lock lock(*connection_);
    // A stream that failed since connect() cannot be started again.
    if (pa_stream_get_state(stream_) != PA_STREAM_READY) return false;
    struct Outcome {
      Connection* connection;
      bool success = false;
    } outcome{connection_.get()};
    auto on_done = [](pa_stream*, int success, void* data) {
      auto* outcome = static_cast<Outcome*>(data);
      outcome->success = success != 0;
      outcome->connection->signal();
    };
    // Zero uncorks. The outcome is read after finish() returns true, so a timeout counts as a
    // failure.
    return connection_->finish(pa_stream_cork(stream_, 0, on_done, &outcome)) && outcome.success;
  }

 private:
  static AudioError failure_of(int code) {
    // No such source, or one that was removed while in use, is told to the caller as a missing
    // device.
    if (code == PA_ERR_NOENTITY || code == PA_ERR_KILLED) {
      return AudioError{AudioError::Kind::DeviceNotAvailable, {}};
    }
    return backend_error(pa_strerror(code));
  }

  void report(const AudioError& error) {
    // One lost server can end both the stream and the context, and each state callback reports it;
    // the first report wins and later ones are dropped.
    if (reported_.exchange(true)) return;
    if (callbacks_.error) callbacks_.error(error);
  }

  static void on_stream_state(pa_stream* stream, void* data) {
    auto* self = static_cast<PulseStream*>(data);
    self->connection_->signal();
    // Until ready_ is set, connect() is waiting and reads the state itself, so the signal is
    // enough.
    if (self->ready_ && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
      self->report(failure_of(pa_context_errno(self->connection_->context())));
    }
  }

  static void on_context_state(pa_context* context, void* data) {
    auto* self = static_cast<PulseStream*>(data);
    self->connection_->signal();
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
      self->report(backend_error(error_text(context)));
    }
  }

  static void on_read(pa_stream* stream, size_t, void* data) {
    auto* self = static_cast<PulseStream*>(data);
    const void* bytes = nullptr;
    size_t length = 0;
    // One call may find several fragments waiting, so it reads until the buffer is empty. An empty
    // buffer gives length 0 and must not be dropped, while a hole has to be dropped like data, or
    // the loop would see it again.
    while (pa_stream_peek(stream, &bytes, &length) == 0 && length > 0) {
      // A hole (no data but a length) is dropped without a block.
      if (bytes && self->callbacks_.data) {
        // The count covers the samples of all channels: 7680 bytes of stereo floats are 1920
        // samples. The bytes belong to the stream until the drop below, so a receiver that needs
        // them later must copy them.
        self->callbacks_.data(SampleBlock{bytes, length / self->sample_bytes_});
      }
      pa_stream_drop(stream);
    }
  }

  std::unique_ptr<Connection> connection_;
  StreamCallbacks callbacks_;
  pa_stream* stream_ = nullptr;
  size_t sample_bytes_ = 1;
  bool ready_ = false;
  std::atomic<bool> reported_{false};
};

// Holds no connection, just the names. Each call that needs the server opens one of its own, so a
// device can outlive a server restart.
class PulseDevice : public InputDevice {
 public:
  PulseDevice(std::string source, std::string description)
      : source_(std::move(source)), description_(std::move(description)) {}

  // The description users see; the server's name of the source when it has none.
  std::optional<std::string> name() const override {
    return description_.empty() ? source_ : description_;
  }

  std::variant<InputConfig, AudioError> default_config() override {
    std::string error;
    auto connection = Connection::open(&error);
    if (!connection) return backend_error(error);
    auto sources = list_sources(*connection);
    if (!sources) return backend_error(error_text(connection->context()));
    for (const auto& source : *sources) {
      if (source.name != source_) continue;
      return InputConfig{source.spec.channels, source.spec.rate, shared_format(source.spec.format)};
    }
    // The source was listed once but is gone now.
    return AudioError{AudioError::Kind::DeviceNotAvailable, {}};
  }

  std::variant<std::unique_ptr<InputStream>, AudioError> build_stream(
      const InputConfig& config, StreamCallbacks callbacks) override {
    if (config.channels == 0 || config.rate == 0) {
      return AudioError{AudioError::Kind::InvalidArgument, {}};
    }
    auto format = pulse_format(config.format);
    pa_sample_spec spec{format.value_or(PA_SAMPLE_INVALID), config.rate,
                        static_cast<std::uint8_t>(config.channels)};
    // The count is checked before the cut to 8 bits is relied on: 258 channels would become 2 and
    // look valid to pa_sample_spec_valid().
    if (!format || config.channels > PA_CHANNELS_MAX || !pa_sample_spec_valid(&spec)) {
      return AudioError{AudioError::Kind::StreamConfigNotSupported, {}};
    }
    std::string error;
    auto connection = Connection::open(&error);
    if (!connection) return backend_error(error);
    auto stream = std::make_unique<PulseStream>(std::move(connection), std::move(callbacks));
    // Returning the failure destroys the stream and with it the connection.
    if (auto failure = stream->connect(source_, spec)) return *failure;
    return std::unique_ptr<InputStream>(std::move(stream));
  }

 private:
  std::string source_;
  std::string description_;
};

class PulseHost : public AudioHost {
 public:
  // Nothing means that the server could not be asked; an empty list means that it has no
  // microphone.
  std::optional<std::vector<std::shared_ptr<InputDevice>>> input_devices() override {
    std::string error;
    auto connection = Connection::open(&error);
    if (!connection) return std::nullopt;
    auto sources = list_sources(*connection);
    if (!sources) return std::nullopt;
    std::vector<std::shared_ptr<InputDevice>> devices;
    for (const auto& source : *sources) {
      // What an output plays is not a microphone.
      if (source.monitor) continue;
      devices.push_back(std::make_shared<PulseDevice>(source.name, source.description));
    }
    return devices;
  }

  std::shared_ptr<InputDevice> default_input() override {
    std::string error;
    auto connection = Connection::open(&error);
    if (!connection) return nullptr;
    auto name = default_source_name(*connection);
    if (!name) return nullptr;
    auto sources = list_sources(*connection);
    if (!sources) return nullptr;
    for (const auto& source : *sources) {
      // The default source can be the monitor of an output, for instance where no microphone is
      // plugged in; then there is no default input, and no other source is put in its place.
      if (source.name == *name && !source.monitor) {
        return std::make_shared<PulseDevice>(source.name, source.description);
      }
    }
    return nullptr;
  }
};

}  // namespace

std::shared_ptr<AudioHost> make_pulse_audio_host() {
  return std::make_shared<PulseHost>();
}

}  // namespace kavrin::platform
