/*
 * Lets tests drive the speech code without a real engine or microphone and see what it asked for.
 * FakeEngine gives out models, which give out contexts, and all of them write to one log, so a
 * test can check the order of loads, runs and frees. FakeDevice plays prepared blocks on a thread
 * per stream, and its gate can hold a build until the test lets it go on. SpeechApp puts these
 * into a SpeechState and collects the events sent. Tests steer the fakes through public fields,
 * which should be set before the call or stream that reads them.
 */
#pragma once

// Stand-ins of the tests' own for the speech engine and the audio layer, and an App that holds a
// SpeechState built on them.

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "speech/state.h"
#include "support/fake_app.h"

namespace kavrin::testing {

// An engine that records what was asked of it, in order, and answers as told.
class FakeEngine : public platform::SpeechEngine {
 public:
  // Has a mutex of its own because entries can come from more than one thread, for instance when a
  // model is freed in the background.
  struct Log {
    std::mutex mutex;
    std::vector<std::string> entries;
    void add(std::string entry) {
      std::lock_guard lock(mutex);
      entries.push_back(std::move(entry));
    }
    // Returns a copy, so the caller can compare it without holding the lock.
    std::vector<std::string> all() {
      std::lock_guard lock(mutex);
      return entries;
    }
  };

  // Shares ownership of its model, so the model cannot go first: the destructor logs "free context
  // a", and only then is model_ released, which may log "free model a". The engine is a plain
  // reference and must outlive both.
  class Context : public platform::SpeechContext {
   public:
    Context(FakeEngine& engine, std::shared_ptr<platform::SpeechModel> model, std::string name)
        : engine_(engine), model_(std::move(model)), name_(std::move(name)) {}
    ~Context() override { engine_.log->add("free context " + name_); }
    Result<std::string> run(std::span<const float> samples, const std::string& language) override {
      // Call and samples are recorded before the failure check, so a failed run can be seen in the
      // log too.
      engine_.log->add("run " + name_ + " " + language + " " + std::to_string(samples.size()));
      engine_.last_samples.assign(samples.begin(), samples.end());
      if (!engine_.run_failure.empty()) return fail(engine_.run_failure);
      return engine_.text;
    }

   private:
    FakeEngine& engine_;
    std::shared_ptr<platform::SpeechModel> model_;
    std::string name_;
  };

  // Has to be owned by a shared_ptr, as load_model creates it, because create_context calls
  // shared_from_this, which throws otherwise.
  class Model : public platform::SpeechModel, public std::enable_shared_from_this<Model> {
   public:
    Model(FakeEngine& engine, std::string name) : engine_(engine), name_(std::move(name)) {}
    ~Model() override { engine_.log->add("free model " + name_); }
    Result<std::unique_ptr<platform::SpeechContext>> create_context() override {
      if (!engine_.context_failure.empty()) return fail(engine_.context_failure);
      return std::unique_ptr<platform::SpeechContext>(
          std::make_unique<Context>(engine_, shared_from_this(), name_));
    }

   private:
    FakeEngine& engine_;
    std::string name_;
  };

  Status check_version() override {
    log->add("check version");
    if (!version_failure.empty()) return fail(version_failure);
    return ok_status();
  }
  Result<std::shared_ptr<platform::SpeechModel>> load_model(
      const std::filesystem::path& path) override {
    // The folder tells models apart, since the file name is the same for all: "/tmp/x/a/model" is
    // logged as "a".
    std::string name = path.parent_path().filename().string();
    log->add("load " + name);
    if (!load_failure.empty()) return fail(load_failure);
    return std::shared_ptr<platform::SpeechModel>(std::make_shared<Model>(*this, name));
  }

  std::shared_ptr<Log> log = std::make_shared<Log>();
  // The spaces and the line break are there for the caller to trim.
  std::string text = "  Hallo Welt\n";
  // An empty text means that the step succeeds. They are read at each call, so a test can make one
  // call fail and the next one work.
  std::string version_failure, load_failure, context_failure, run_failure;
  std::vector<float> last_samples;
};

// A capture device of the test's own: it plays the blocks it is given on a capture thread of its
// own, and can fail on request at every step.
class FakeDevice : public platform::InputDevice {
 public:
  // Plays the device's blocks from start until it is destroyed. It reads the device's fields by
  // reference, so the device must outlive it and its blocks must not change while it plays.
  class Stream : public platform::InputStream {
   public:
    Stream(FakeDevice& device, platform::StreamCallbacks callbacks)
        : device_(device), callbacks_(std::move(callbacks)) {}
    ~Stream() override {
      // The flag comes before the join, which then waits for at most the current callback and one
      // block period. Without the join, destroying a running thread would end the program. For the
      // same reason a callback must not destroy its own stream, as a thread cannot join itself.
      stopping_ = true;
      if (thread_.joinable()) thread_.join();
    }
    bool start() override {
      if (!device_.start_ok) return false;
      thread_ = std::thread([this] {
        size_t index = 0;
        while (!stopping_) {
          // With 2, blocks 0 and 1 are played and the error comes in place of the third; with 0 it
          // comes before any data, and a negative value turns it off.
          if (device_.fail_after_blocks >= 0 && index >= size_t(device_.fail_after_blocks)) {
            callbacks_.error(
                platform::AudioError{platform::AudioError::Kind::DeviceNotAvailable, {}});
            return;
          }
          // Without blocks the stream is started but stays silent; this also keeps the modulo
          // below from dividing by zero.
          if (device_.blocks.empty()) return;
          const auto& block = device_.blocks[index % device_.blocks.size()];
          // With repeat off the loop goes on without sending data once all blocks are played, so
          // index still grows and a later fail_after_blocks is still reached.
          if (index < device_.blocks.size() || device_.repeat) {
            // The size passed on counts single values, not bytes or frames: 640 bytes of 4-byte
            // floats make 160.
            callbacks_.data(
                platform::SampleBlock{block.data(), block.size() / device_.value_bytes});
          }
          ++index;
          std::this_thread::sleep_for(device_.block_period);
        }
      });
      return true;
    }

   private:
    FakeDevice& device_;
    platform::StreamCallbacks callbacks_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
  };

  explicit FakeDevice(std::string name) : name_(std::move(name)) {}
  std::optional<std::string> name() const override { return name_; }
  std::variant<platform::InputConfig, platform::AudioError> default_config() override {
    // A set error wins over the exception, so a test that wants the throw must leave config_error
    // empty.
    if (config_error) return *config_error;
    if (throw_in_config) throw std::runtime_error("boom");
    return config;
  }
  std::variant<std::unique_ptr<platform::InputStream>, platform::AudioError> build_stream(
      const platform::InputConfig&, platform::StreamCallbacks callbacks) override {
    {
      std::unique_lock lock(gate_mutex);
      // Counted before the wait, so wait_for_build returns while this call is still held at the
      // gate. Waiting releases the mutex, which lets open_gate take it.
      ++builds;
      gate_changed.notify_all();
      gate_changed.wait(lock, [&] { return gate_open; });
    }
    if (build_error) return *build_error;
    return std::unique_ptr<platform::InputStream>(
        std::make_unique<Stream>(*this, std::move(callbacks)));
  }

  // Interleaved blocks in the configured format, as raw bytes.
  template <class T>
  void add_block(const std::vector<T>& values) {
    // One size serves the whole device, so all blocks must have the same value type, and it has to
    // fit the format in config, which is not changed here.
    value_bytes = sizeof(T);
    std::vector<unsigned char> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    blocks.push_back(std::move(bytes));
  }
  void open_gate() {
    std::lock_guard lock(gate_mutex);
    gate_open = true;
    gate_changed.notify_all();
  }
  // Returns at once if a build has already begun, as builds is never reset. To act in the middle
  // of a build, close the gate, start the build on another thread, wait here, act, then call
  // open_gate.
  void wait_for_build() {
    std::unique_lock lock(gate_mutex);
    gate_changed.wait(lock, [&] { return builds > 0; });
  }

  platform::InputConfig config{1, 16000, platform::SampleFormat::F32};
  std::optional<platform::AudioError> config_error, build_error;
  bool throw_in_config = false;
  bool start_ok = true;
  std::vector<std::vector<unsigned char>> blocks;
  size_t value_bytes = 4;
  bool repeat = true;
  int fail_after_blocks = -1;
  std::chrono::milliseconds block_period{10};

  std::mutex gate_mutex;
  // Serves both directions, a build that began and a gate that opened, so the notifications go to
  // all waiters and each checks its own condition.
  std::condition_variable gate_changed;
  bool gate_open = true;
  int builds = 0;

 private:
  std::string name_;
};

class FakeAudio : public platform::AudioHost {
 public:
  std::optional<std::vector<std::shared_ptr<platform::InputDevice>>> input_devices() override {
    // A failed listing is nullopt, which is different from a working one that finds no devices.
    if (listing_fails) return std::nullopt;
    return std::vector<std::shared_ptr<platform::InputDevice>>(devices.begin(), devices.end());
  }
  std::shared_ptr<platform::InputDevice> default_input() override { return default_device; }

  std::vector<std::shared_ptr<FakeDevice>> devices;
  // Set apart from devices: it need not be in the list, and while unset there is no default input.
  std::shared_ptr<FakeDevice> default_device;
  bool listing_fails = false;
};

inline void write_file_of_size(const std::filesystem::path& path, std::uint64_t size) {
  std::filesystem::create_directories(path.parent_path());
  { std::ofstream(path, std::ios::binary | std::ios::trunc); }
  // Old content was cut off above, so the file reads as zeros throughout. Growing it this way
  // writes no data, which keeps even a file of the real model's size quick to make.
  std::filesystem::resize_file(path, size);
}

// A fresh folder under the system's temporary folder, removed with this object.
class TempDir {
 public:
  TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kavrin-speech-XXXXXX").string();
    // mkdtemp writes the final name over the X characters, so it needs the string's own writable
    // buffer.
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code error;
    // The error_code form does not throw on a file system error, which would end the program if it
    // left a destructor.
    std::filesystem::remove_all(path_, error);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// An App with a SpeechState on the given services (a fake engine and fake audio unless told
// otherwise), registered like the real one.
struct SpeechApp {
  explicit SpeechApp(speech::SpeechState::Services services) {
    state = std::make_shared<speech::SpeechState>(std::move(services));
    // Registered under the type name the speech code uses, so a lookup through the app finds the
    // same state that the test holds.
    fake.states.manage(state, speech::kSpeechStateType);
  }
  // The processor check always passes and model_bytes replaces the real size, so a file of a few
  // bytes counts as an installed model. Audio may be null for tests that do not record.
  static speech::SpeechState::Services fake_services(std::shared_ptr<FakeEngine> engine,
                                                     std::shared_ptr<FakeAudio> audio,
                                                     std::uint64_t model_bytes = 16) {
    speech::SpeechState::Services services;
    services.engine = std::move(engine);
    services.audio = std::move(audio);
    services.model.bytes = model_bytes;
    services.cpu_supported = [] { return true; };
    return services;
  }
  // Events of one channel delivered so far (the main queue is pumped first).
  std::vector<Json> events(const std::string& channel) {
    fake.main.pump();
    std::lock_guard lock(fake.sink->mutex);
    // The events are read and not removed, so a second call returns the earlier ones again.
    std::vector<Json> found;
    for (const auto& event : fake.sink->events) {
      if (event.channel == channel) found.push_back(Json::parse(event.payload));
    }
    return found;
  }

  FakeApp fake;
  std::shared_ptr<speech::SpeechState> state;
};

}  // namespace kavrin::testing
