// The recorder against a real PulseAudio server of the test's own: a private daemon whose
// microphone is a pipe that the test feeds with espeak-ng speech in real time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <deque>

#include "fakes.h"
#include "host/file_io.h"
#include "speech/recorder.h"
#include "speech/status.h"

extern char** environ;

namespace kavrin::speech {
namespace {

using testing::SpeechApp;
using testing::TempDir;

// The WAV from espeak-ng, the pipe source in default.pa, the feeder's pace and the durations from
// play() all rest on this one rate. If one of them differed, the speech would reach the recorder
// faster or slower than the tests wait for it.
constexpr int kRate = 22050;  // espeak-ng's own rate
// Must match the device.description written into default.pa below, because the tests expect the
// device list to show the description and not the source name kavrin_mic.
constexpr const char* kMicName = "Kavrin Testmikrofon";

// Returns the raw status of std::system, so 0 means that the shell ran and the command succeeded.
// The command is parsed by a shell, which is why callers quote paths and can redirect output.
int run(const std::string& command) {
  return std::system(command.c_str());
}

// espeak-ng's speech for text as 16-bit samples at 22,050 Hz.
std::vector<std::int16_t> spoken(const std::filesystem::path& folder, const std::string& text) {
  auto wav = folder / "speech.wav";
  // The text stands between single quotes in the shell command, so it must not contain an
  // apostrophe itself.
  EXPECT_EQ(run("espeak-ng -w '" + wav.string() + "' '" + text + "'"), 0);
  auto bytes = read_whole_file(wav).value_or("");
  std::vector<std::int16_t> samples;
  // A WAV file of this plain form has 44 bytes of header before the samples. The check also covers
  // a file that could not be read (size 0), where the unsigned subtraction below would wrap round.
  // A file of 1,044 bytes gives 500 samples.
  if (bytes.size() <= 44) return samples;
  samples.resize((bytes.size() - 44) / 2);
  std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
  return samples;
}

// A private PulseAudio daemon with a pipe source as its default microphone and a null output
// (whose monitor is a source that is no microphone).
class PrivateServer {
 public:
  // Writes the daemon's configuration, starts it, points this process at its socket and then waits
  // for it to answer. A failure is not reported from here, so each test asserts ready() before it
  // relies on the server.
  explicit PrivateServer(const std::filesystem::path& folder) : folder_(folder) {
    std::filesystem::create_directories(folder / "home");
    std::filesystem::create_directories(folder / "runtime");
    fifo_ = folder / "mic.fifo";
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before the daemon is started and reads it.
    std::ofstream(folder / "default.pa")
        << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket().string()
        << "\nload-module module-null-sink sink_name=speakers\n"
        << "load-module module-pipe-source source_name=kavrin_mic format=s16le rate=" << kRate
        << " channels=1 file=" << fifo_.string()
        << " source_properties=\"device.description='Kavrin Testmikrofon'\"\n"
        << "set-default-source kavrin_mic\n";
    // The daemon gets an environment of just HOME, XDG_RUNTIME_DIR and PATH, so settings and
    // PulseAudio variables of the user running the test do not reach it.
    std::string home = "HOME=" + (folder / "home").string();
    std::string runtime = "XDG_RUNTIME_DIR=" + (folder / "runtime").string();
    std::string path =
        std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin");
    std::string config = (folder / "default.pa").string();
    std::string log = (folder / "pulse.log").string();
    std::vector<std::string> args = {"pulseaudio",
                                     "-n",
                                     "-F",
                                     config,
                                     "--daemonize=no",
                                     "--exit-idle-time=-1",
                                     "--disable-shm=yes",
                                     "--use-pid-file=no",
                                     "--log-target=file:" + log};
    // argv and envp hold bare pointers into the strings above, which therefore have to stay alive
    // and unchanged until posix_spawnp has returned. Both arrays end with a null pointer.
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<char*> envp = {home.data(), runtime.data(), path.data(), nullptr};
    // A failed spawn leaves pid_ without a usable value. Setting it to -1 keeps the destructor
    // from signalling or waiting for a process that was not started.
    if (posix_spawnp(&pid_, "pulseaudio", nullptr, nullptr, argv.data(), envp.data()) != 0)
      pid_ = -1;
    // Set before the first ready(), since pactl inherits it through run() and would otherwise ask
    // another server. The audio host in this process depends on it too.
    setenv("PULSE_SERVER", ("unix:" + socket().string()).c_str(), 1);
    // Polls up to 100 times with 50 ms between, so about 5 s plus the time pactl itself takes, and
    // ends early once the server answers.
    for (int i = 0; i < 100 && !ready(); ++i) usleep(50 * 1000);
  }

  // Joins the feeder first, because destroying a std::thread that is still joinable would
  // terminate the test program. waitpid then holds until the daemon has gone, so no zombie remains
  // and the folder can be removed afterwards.
  ~PrivateServer() {
    stop_feeding();
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    unsetenv("PULSE_SERVER");
  }

  bool ready() const {
    // The two file checks come first and cost little; pactl is only started once both the socket
    // and the pipe exist.
    return std::filesystem::exists(socket()) && std::filesystem::exists(fifo_) &&
           run("pactl info > /dev/null 2>&1") == 0;
  }

  // Keeps the microphone pipe fed in real time with what play() queued, silence otherwise.
  void start_feeding() {
    // Has to be true before the thread starts, or the loop could see false at once and end without
    // feeding anything.
    feeding_ = true;
    feeder_ = std::thread([this] {
      // Opening a pipe for writing only blocks until somebody has it open for reading, here the
      // daemon's pipe source. That is one reason to check ready() before feeding.
      UniqueFd pipe(::open(fifo_.c_str(), O_WRONLY));
      if (!pipe.valid()) return;
      constexpr int kChunk = kRate / 50;  // 20 ms
      auto next = std::chrono::steady_clock::now();
      std::vector<std::int16_t> chunk(kChunk);
      while (feeding_) {
        {
          // The lock covers only the filling of the chunk. Held through the write and the sleep,
          // it would make play() wait for the feeder.
          std::lock_guard lock(queue_mutex_);
          for (auto& sample : chunk) {
            sample = queue_.empty() ? 0 : queue_.front();
            if (!queue_.empty()) queue_.pop_front();
          }
        }
        std::string_view bytes(reinterpret_cast<const char*>(chunk.data()), chunk.size() * 2);
        if (!write_all(pipe.get(), bytes).ok()) return;  // the source is gone
        // The deadline moves on by fixed steps rather than from the time of waking, so small
        // delays do not add up. 441 samples every 20 ms make exactly 22,050 a second.
        next += std::chrono::milliseconds(20);
        std::this_thread::sleep_until(next);
      }
    });
  }
  void stop_feeding() {
    feeding_ = false;
    // A second call finds nothing to join, so a test may stop the feeder before the destructor
    // does.
    if (feeder_.joinable()) feeder_.join();
  }
  // Queues samples and returns how long they take to play.
  std::chrono::milliseconds play(const std::vector<std::int16_t>& samples) {
    std::lock_guard lock(queue_mutex_);
    queue_.insert(queue_.end(), samples.begin(), samples.end());
    // Counts the whole queue, including samples left from an earlier call, since those play first.
    // 33,075 queued samples give 1,500 ms.
    return std::chrono::milliseconds(queue_.size() * 1000 / kRate);
  }

  std::filesystem::path socket() const { return folder_ / "native"; }

 private:
  std::filesystem::path folder_, fifo_;
  pid_t pid_ = -1;
  std::atomic<bool> feeding_{false};
  std::thread feeder_;
  std::mutex queue_mutex_;
  std::deque<std::int16_t> queue_;
};

class PulseRecorder : public ::testing::Test {
 protected:
  // Once the pipe source is unloaded, a write to the pipe raises SIGPIPE, which would kill the
  // test program. Ignored, the write fails with an error instead and the feeder returns.
  static void SetUpTestSuite() { signal(SIGPIPE, SIG_IGN); }

  PulseRecorder() : server(temp.path() / "pulse"), app(services()) {}

  static SpeechState::Services services() {
    SpeechState::Services services;
    services.engine = platform::make_transcribe_engine(KAVRIN_BUNDLED_LIBRARY);
    services.audio = platform::make_pulse_audio_host();
    // Answers yes whatever the processor, so that the outcomes below do not depend on the machine
    // running the test.
    services.cpu_supported = [] { return true; };
    return services;
  }
  Result<Json> stop(const std::filesystem::path& dir) {
    return stop_recording(app.fake.app, app.state, "en", dir.string());
  }
  static std::string kind_of(const Result<Json>& result) {
    return result.ok() ? "ok" : result.error()["kind"].get<std::string>();
  }
  static std::string message_of(const Result<Json>& result) {
    return result.ok() ? "" : result.error()["message"].get<std::string>();
  }
  std::vector<float> levels() {
    std::vector<float> found;
    for (const auto& event : app.events(kLevelChannel))
      found.push_back(event["level"].get<float>());
    return found;
  }

  // The order of these three matters: the server needs the folder, and app is built once
  // PULSE_SERVER is set. Destruction runs the other way, so the app goes before its server and the
  // folder goes last.
  TempDir temp;
  PrivateServer server;
  SpeechApp app;
};

TEST_F(PulseRecorder, RecordsSpeechWithLevelsUpToTheEngine) {
  ASSERT_TRUE(server.ready());
  server.start_feeding();
  EXPECT_EQ(device_names(*app.state->services.audio), std::vector<std::string>{kMicName});

  auto speech = spoken(temp.path(), "Hello, this is a dictation test for the recorder.");
  ASSERT_GT(speech.size(), std::size_t(kRate));
  speech.insert(speech.begin(), kRate * 3 / 10, 0);  // 300 ms of silence first
  ASSERT_TRUE(start_recording(app.fake.app, app.state, std::nullopt).ok());
  // The extra 400 ms leave room for the delay between the pipe and the recorder, so the end of the
  // speech is captured as well.
  std::this_thread::sleep_for(server.play(speech) + std::chrono::milliseconds(400));

  // Without the model: the recording held speech, so it got as far as the model check.
  auto missing = stop(temp.path() / "empty");
  EXPECT_EQ(kind_of(missing), "not_installed") << dump_json(missing.error());
  auto quiet_then_loud = levels();
  ASSERT_GE(quiet_then_loud.size(), 20u);
  EXPECT_LT(quiet_then_loud.front(), 0.01f);
  EXPECT_GT(*std::max_element(quiet_then_loud.begin(), quiet_then_loud.end()), 0.1f);

  // With a file of the model's size that is no model, the real engine refuses it.
  const auto dir = temp.path() / "models";
  testing::write_file_of_size(model_path(dir), kModelBytes);
  // This time the microphone is asked for by name, where the first recording took the default.
  ASSERT_TRUE(start_recording(app.fake.app, app.state, kMicName).ok());
  std::this_thread::sleep_for(server.play(speech) + std::chrono::milliseconds(400));
  auto refused = stop(dir);
  EXPECT_EQ(kind_of(refused), "engine");
  EXPECT_EQ(message_of(refused), "Modell nicht ladbar: gguf load error (Status 4)");

  // Silence alone is no speech.
  ASSERT_TRUE(start_recording(app.fake.app, app.state, std::nullopt).ok());
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_EQ(kind_of(stop(dir)), "no_speech");
}

TEST_F(PulseRecorder, SourceRemovedWhileRecording) {
  ASSERT_TRUE(server.ready());
  server.start_feeding();
  ASSERT_TRUE(start_recording(app.fake.app, app.state, std::nullopt).ok());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(run("pactl unload-module module-pipe-source"), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Two counts 200 ms apart show whether levels are still sent; equal counts mean the capture
  // stopped without a call to stop.
  const auto events = app.events(kLevelChannel).size();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(app.events(kLevelChannel).size(), events);  // the capture ended by itself

  // The failure is kept until the stop, which reports it in place of a transcript.
  auto lost = stop(temp.path());
  EXPECT_EQ(kind_of(lost), "recording");
  EXPECT_EQ(message_of(lost),
            "The requested device is no longer available. For example, it has been unplugged.");

  // Only the output's monitor is left, which is no microphone.
  EXPECT_TRUE(device_names(*app.state->services.audio).empty());
  auto none = start_recording(app.fake.app, app.state, std::nullopt);
  EXPECT_EQ(kind_of(none), "no_device");
  EXPECT_EQ(message_of(none), "kein Mikrofon gefunden");
}

TEST(PulseWithoutServer, NoDevicesAndAClearRefusal) {
  setenv("PULSE_SERVER", "unix:/nonexistent/kavrin-pulse", 1);
  // No engine is set, because this test starts a recording that is refused and does not go on to a
  // transcription.
  SpeechApp app([] {
    SpeechState::Services services;
    services.audio = platform::make_pulse_audio_host();
    services.cpu_supported = [] { return true; };
    return services;
  }());
  auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(device_names(*app.state->services.audio).empty());
  auto refused = start_recording(app.fake.app, app.state, "Mikrofon");
  EXPECT_EQ(refused.error()["kind"], "no_device");
  EXPECT_EQ(refused.error()["message"], "kein Mikrofon gefunden");
  // Covers the listing and the refused start together: without a server both have to give up
  // quickly and not hang in a connection attempt.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  unsetenv("PULSE_SERVER");
}

}  // namespace
}  // namespace kavrin::speech
