// The recorder's conversions, its commands and their failures against an audio layer of the
// test's own (the real PulseAudio has its own test).
#include "speech/recorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <limits>

#include "fakes.h"
#include "speech/status.h"

namespace kavrin::speech {
namespace {

using platform::AudioError;
using platform::SampleFormat;
using testing::FakeAudio;
using testing::FakeDevice;
using testing::FakeEngine;
using testing::SpeechApp;
using testing::TempDir;

// Feeds blocks by hand into one CaptureState, so no thread or device takes part. Samples are
// appended from block to block until the cap, while the level describes the latest block only.
TEST(CaptureBlock, ConversionsPeakAndCap) {
  CaptureState capture(16000, 1, 390.0f);
  std::vector<std::int16_t> signed16 = {-32768, 32767, 0, -16384};
  capture_block(capture, SampleFormat::I16, {signed16.data(), signed16.size()});
  // Signed samples are divided by 32768, so the lowest value becomes exactly -1 and the highest
  // stays just below 1. -16384 gives -0.5.
  EXPECT_EQ(capture.samples, (std::vector<float>{-1.0f, 32767.0f / 32768.0f, 0.0f, -0.5f}));
  EXPECT_FLOAT_EQ(capture.level.load(), 1.0f);

  // Blocks append to the samples already there, so they are cleared before the next exact
  // comparison.
  capture.samples.clear();
  std::vector<std::uint16_t> unsigned16 = {0, 32768, 65535, 49152};
  capture_block(capture, SampleFormat::U16, {unsigned16.data(), unsigned16.size()});
  // Unsigned samples have their zero at 32768: 49152 becomes (49152 - 32768) / 32768 = 0.5, and 0
  // becomes -1.
  EXPECT_EQ(capture.samples, (std::vector<float>{-1.0f, 0.0f, 32767.0f / 32768.0f, 0.5f}));

  // A not-a-number leaves the peak to the other samples; an infinite one makes it infinite.
  capture.samples.clear();
  std::vector<float> floats = {0.25f, std::nanf(""), -0.75f};
  capture_block(capture, SampleFormat::F32, {floats.data(), floats.size()});
  // The peak is taken from absolute values, so -0.75 counts as 0.75. It also replaces the 1.0 of
  // the block before, which shows that the level is no running maximum.
  EXPECT_FLOAT_EQ(capture.level.load(), 0.75f);
  EXPECT_EQ(capture.samples.size(), 3u);
  std::vector<float> infinite = {0.1f, -std::numeric_limits<float>::infinity()};
  capture_block(capture, SampleFormat::F32, {infinite.data(), infinite.size()});
  EXPECT_TRUE(std::isinf(capture.level.load()));
  // JSON has no number for infinity, so the level goes out as null while the seconds are sent as
  // usual.
  EXPECT_EQ(level_event(capture.level.load(), 1.5f), (Json{{"level", nullptr}, {"secs", 1.5}}));
  // An empty block with a null pointer is valid input and resets the level to 0.
  capture_block(capture, SampleFormat::F32, {nullptr, 0});
  EXPECT_EQ(capture.level.load(), 0.0f);

  // Beyond the cap nothing is kept, but the level still follows.
  CaptureState small(2, 2, 1.0f);  // cap: 2 channels × 2 frames
  std::vector<float> five = {0.1f, 0.2f, 0.3f, 0.4f, 0.9f};
  capture_block(small, SampleFormat::F32, {five.data(), five.size()});
  EXPECT_EQ(small.samples, (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
  EXPECT_FLOAT_EQ(small.level.load(), 0.9f);
}

// The cap is rate × channels × seconds, counted in single samples: 48,000 × 2 × 390 = 37,440,000.
// A zero rate, zero channels, negative seconds or not-a-number give 0, and a product too large for
// 64 bits stays at the largest value and does not wrap.
TEST(CaptureBlock, SampleCap) {
  EXPECT_EQ(sample_cap_for(48000, 2, 390.0f), 37440000u);
  EXPECT_EQ(sample_cap_for(44100, 1, 390.0f), 17199000u);
  EXPECT_EQ(sample_cap_for(0, 2, 390.0f), 0u);
  EXPECT_EQ(sample_cap_for(16000, 0, 390.0f), 0u);
  EXPECT_EQ(sample_cap_for(16000, 1, -1.0f), 0u);
  EXPECT_EQ(sample_cap_for(16000, 1, std::nanf("")), 0u);
  EXPECT_EQ(sample_cap_for(4294967295u, 65535, std::numeric_limits<float>::infinity()),
            std::numeric_limits<std::uint64_t>::max());
}

// Drives the start, stop and cancel commands against a fake audio layer and a fake engine. Tests
// shape the devices in audio before they call start(), and read results by the kind and message of
// the error.
class Recorder : public ::testing::Test {
 protected:
  Recorder() : app(services()) {}

  SpeechState::Services services() {
    auto services = SpeechApp::fake_services(engine, audio, kBytes);
    // Limits how long a start waits for the device's answer. The tests with a closed gate measure
    // against these 300 ms.
    services.timings.ready_wait = std::chrono::milliseconds(300);
    return services;
  }
  // A device that plays 3 s in blocks of 10 ms: silence with a tone in the given blocks.
  std::shared_ptr<FakeDevice> speaking_device(const std::string& name, int tone_from = 100,
                                              int tone_to = 200) {
    auto device = std::make_shared<FakeDevice>(name);
    for (int block = 0; block < 300; ++block) {
      // 160 samples are 10 ms at 16 kHz, so 300 blocks make 48,000 samples or 3 s.
      std::vector<float> values(160, 0.0f);
      // The range includes tone_from and excludes tone_to: the defaults 100 and 200 put the tone
      // from 1 s to 2 s, with silence on both sides.
      if (block >= tone_from && block < tone_to) {
        for (std::size_t i = 0; i < values.size(); ++i) {
          // The phase is computed from the sample's position in the whole recording and not in its
          // block, so the 400 Hz tone runs on without a jump where blocks meet.
          values[i] = 0.5f * std::sin(2.0f * 3.14159265f * 400.0f * float(block * 160 + i) / 16000);
        }
      }
      device->add_block(values);
    }
    // At 1 ms a block the 3 s of audio are through in roughly 300 ms. Tests that need real time or
    // a slower device set their own period.
    device->block_period = std::chrono::milliseconds(1);  // faster than real time
    device->repeat = false;
    return device;
  }
  Result<Json> start(std::optional<std::string> device = std::nullopt) {
    return start_recording(app.fake.app, app.state, device);
  }
  Result<Json> stop(const std::filesystem::path& dir) {
    return stop_recording(app.fake.app, app.state, "de", dir.string());
  }
  static std::string kind_of(const Result<Json>& result) {
    return result.ok() ? "ok" : result.error()["kind"].get<std::string>();
  }
  static std::string message_of(const Result<Json>& result) {
    return result.ok() ? "" : result.error()["message"].get<std::string>();
  }

  // Stands in for the model's size in the fake services, so a model file of 16 bytes counts as
  // installed.
  static constexpr std::uint64_t kBytes = 16;
  TempDir temp;
  // engine and audio are declared before app because services() reads both while app is being
  // constructed. Declared after it, they would still be uninitialised then.
  std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
  std::shared_ptr<FakeAudio> audio = std::make_shared<FakeAudio>();
  SpeechApp app;
};

TEST_F(Recorder, NamedDeviceDefaultFallbackAndTranscript) {
  auto wanted = speaking_device("USB-Mikrofon");
  auto fallback = speaking_device("Eingebaut");
  // Slower than real time, so that a stop right after the start is too short even on a busy
  // machine.
  fallback->block_period = std::chrono::milliseconds(20);
  // The wanted device is second in the list and is not the default, so only a search by name can
  // find it.
  audio->devices = {fallback, wanted};
  audio->default_device = fallback;
  testing::write_file_of_size(model_path(temp.path()), kBytes);

  ASSERT_TRUE(start("USB-Mikrofon").ok());
  // A second start is refused while one recording runs, whether it names a device or not, and
  // leaves the running one untouched.
  EXPECT_EQ(kind_of(start("USB-Mikrofon")), "busy");
  EXPECT_EQ(message_of(start()), "Es läuft schon eine Aufnahme");
  // About twice the time the device needs for its 300 blocks, so the whole 3 s are in before the
  // stop and audio_secs can be compared exactly.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  auto reply = stop(temp.path());
  ASSERT_TRUE(reply.ok()) << dump_json(reply.error());
  EXPECT_EQ(reply.value()["text"], "Hallo Welt");
  EXPECT_FLOAT_EQ(reply.value()["audio_secs"].get<float>(), 3.0f);
  EXPECT_EQ(wanted->builds, 1);
  EXPECT_EQ(fallback->builds, 0);

  // A name nobody has, and an empty one, take the default device.
  for (std::optional<std::string> name :
       {std::optional<std::string>("Fehlt"), std::optional<std::string>(""),
        std::optional<std::string>()}) {
    // Each pass has to start cleanly after the one before, so a stop that ends in too_short must
    // still give the recorder free.
    ASSERT_TRUE(start(name).ok());
    EXPECT_EQ(kind_of(stop(temp.path())), "too_short");
  }
  // One stream was built on the default device for each of the three names.
  EXPECT_EQ(fallback->builds, 3);
  // The kind busy also stands for a stop with nothing to stop; only the message tells the two
  // cases apart.
  EXPECT_EQ(kind_of(stop(temp.path())), "busy");
  EXPECT_EQ(message_of(stop(temp.path())), "Es läuft keine Aufnahme");
}

TEST_F(Recorder, LevelEventsWhileRecordingOnly) {
  auto device = speaking_device("Mikro");
  device->repeat = true;
  // Blocks of 10 ms every 10 ms are real time, which lets the number of events be judged against
  // the clock.
  device->block_period = std::chrono::milliseconds(10);
  audio->default_device = device;
  ASSERT_TRUE(start().ok());
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  cancel_recording(app.fake.app, app.state);
  // cancel returns without waiting for the capture to end, so an event may still arrive just after
  // it. The pause lets that happen before the events are counted.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto events = app.events(kLevelChannel);
  // 400 ms at one event every 50 ms make about 8. The lower bound of 4 allows for a busy machine,
  // the upper one catches events sent too often.
  ASSERT_GE(events.size(), 4u);
  EXPECT_LE(events.size(), 9u);  // about every 50 ms
  float last_secs = 0;
  for (const auto& event : events) {
    ASSERT_TRUE(event["level"].is_number()) << event;
    float secs = event["secs"].get<float>();
    EXPECT_GT(secs, last_secs);
    last_secs = secs;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  // Compared with the count from before the pause of 150 ms, in which a capture still running
  // would have sent about three more.
  EXPECT_EQ(app.events(kLevelChannel).size(), events.size());
}

TEST_F(Recorder, NoDeviceAndRefusedFormats) {
  EXPECT_EQ(device_names(*audio), std::vector<std::string>{});
  EXPECT_EQ(message_of(start()), "kein Mikrofon gefunden");
  audio->default_device = std::make_shared<FakeDevice>("Standard");
  audio->listing_fails = true;
  // A named device needs the list: when it cannot be read the default is not tried.
  EXPECT_EQ(message_of(start("Mikro")), "kein Mikrofon gefunden");
  // Put back so that the cases below fail for their format and not for the list.
  audio->listing_fails = false;

  struct Case {
    SampleFormat format;
    const char* message;
  } refused[] = {{SampleFormat::I32, "Aufnahmeformat I32 nicht unterstützt"},
                 {SampleFormat::U8, "Aufnahmeformat U8 nicht unterstützt"},
                 {SampleFormat::F64, "Aufnahmeformat F64 nicht unterstützt"},
                 {SampleFormat::I8, "Aufnahmeformat I8 nicht unterstützt"}};
  for (const auto& c : refused) {
    audio->default_device->config.format = c.format;
    auto result = start();
    EXPECT_EQ(kind_of(result), "no_device");
    EXPECT_EQ(message_of(result), c.message);
  }
  // The format is checked before a stream is built, so none of the four cases opened one.
  EXPECT_EQ(audio->default_device->builds, 0);
  // A refused start leaves no recorder behind; otherwise the next start would be answered with
  // busy.
  EXPECT_FALSE(app.state->recorder.recorder);
}

// The same audio error gets a different kind depending on the step that failed: asking for the
// configuration gives no_device, building the stream gives mic_denied. DeviceNotAvailable appears
// in both groups with the same message to show this.
TEST_F(Recorder, AudioLayerFailuresAndTheirTexts) {
  auto device = std::make_shared<FakeDevice>("Mikro");
  audio->default_device = device;
  using Kind = AudioError::Kind;
  struct Case {
    bool in_config;
    AudioError error;
    const char* kind;
    std::string message;
  } cases[] = {
      {true,
       {Kind::DeviceNotAvailable, {}},
       "no_device",
       "The requested device is no longer available. For example, it has been unplugged."},
      {true,
       {Kind::StreamTypeNotSupported, {}},
       "no_device",
       "The requested stream type is not supported by the device."},
      {true,
       {Kind::BackendSpecific, "Connection refused"},
       "no_device",
       "A backend-specific error has occurred: Connection refused"},
      {false,
       {Kind::DeviceNotAvailable, {}},
       "mic_denied",
       "The requested device is no longer available. For example, it has been unplugged."},
      {false,
       {Kind::StreamConfigNotSupported, {}},
       "mic_denied",
       "The requested stream configuration is not supported by the device."},
      {false,
       {Kind::InvalidArgument, {}},
       "mic_denied",
       "The requested device does not support this capability (invalid argument)"},
      {false,
       {Kind::StreamIdOverflow, {}},
       "mic_denied",
       "Adding a new stream ID would cause an overflow"},
      {false,
       {Kind::BackendSpecific, "Access denied"},
       "mic_denied",
       "A backend-specific error has occurred: Access denied"},
  };
  for (const auto& c : cases) {
    // The device is shared by all cases, so both errors are cleared first. A configuration error
    // left over would hide the build error of a later case.
    device->config_error.reset();
    device->build_error.reset();
    (c.in_config ? device->config_error : device->build_error) = c.error;
    auto result = start();
    EXPECT_EQ(kind_of(result), c.kind) << c.message;
    EXPECT_EQ(message_of(result), c.message);
  }
  device->build_error.reset();
  // Here the stream is built but does not start, a third point of failure with a text of its own.
  device->start_ok = false;
  EXPECT_EQ(message_of(start()), "the device associated with the stream is no longer available");
  EXPECT_FALSE(app.state->recorder.recorder);
}

TEST_F(Recorder, SilentOrCrashedDeviceAnswersWithinTheReadyWait) {
  auto device = std::make_shared<FakeDevice>("Mikro");
  audio->default_device = device;
  // The exception ends the opening of the device before any answer is given, which the waiting
  // start has to notice.
  device->throw_in_config = true;
  auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(message_of(start()), "Das Mikrofon antwortet nicht");
  // A thread that ended without answering is reported at once, not after the wait.
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(250));

  device->throw_in_config = false;
  // With the gate closed the device neither answers nor fails, so the start runs into the full
  // wait of 300 ms.
  device->gate_open = false;
  began = std::chrono::steady_clock::now();
  auto silent = start();
  EXPECT_EQ(kind_of(silent), "no_device");
  EXPECT_EQ(message_of(silent), "Das Mikrofon antwortet nicht");
  EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(300));
  EXPECT_FALSE(app.state->recorder.recorder);
  // The thread left alone closes by itself once the device answers.
  device->open_gate();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(app.events(kLevelChannel).empty());
}

TEST_F(Recorder, CancelNeverWaitsAndEndsAFreshRecording) {
  auto device = speaking_device("Mikro");
  device->repeat = true;
  device->gate_open = false;
  audio->default_device = device;
  // The start blocks at the closed gate, so it runs on a second thread while this one cancels it.
  auto starting = std::async(std::launch::async, [&] { return start(); });
  // Makes sure the start has reached the building of the stream, so that the cancel falls in the
  // middle of it and not before.
  device->wait_for_build();
  auto began = std::chrono::steady_clock::now();
  cancel_recording(app.fake.app, app.state);
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(50));
  device->open_gate();
  auto started = starting.get();
  EXPECT_TRUE(started.ok());  // the start still replies null
  // Although the start succeeded, the cancel made meanwhile still counts: nothing is recording any
  // more.
  EXPECT_EQ(kind_of(stop(temp.path())), "busy");

  // A running recording: cancel returns at once, the recording is dropped.
  ASSERT_TRUE(start().ok());
  began = std::chrono::steady_clock::now();
  cancel_recording(app.fake.app, app.state);
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(50));
  EXPECT_EQ(kind_of(stop(temp.path())), "busy");
  cancel_recording(app.fake.app, app.state);  // nothing recording: fine
}

TEST_F(Recorder, StreamFailureEndsTheCaptureAndReachesTheStop) {
  auto device = speaking_device("Mikro");
  device->repeat = true;
  device->block_period = std::chrono::milliseconds(10);
  // 10 blocks of 10 ms put the failure at about 100 ms, well inside the 300 ms waited below.
  device->fail_after_blocks = 10;
  audio->default_device = device;
  ASSERT_TRUE(start().ok());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto events = app.events(kLevelChannel).size();
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(app.events(kLevelChannel).size(), events);  // the capture has ended
  auto result = stop(temp.path());
  EXPECT_EQ(kind_of(result), "recording");
  EXPECT_EQ(message_of(result),
            "The requested device is no longer available. For example, it has been unplugged.");
  // The stop that reported the failure also removed the recording, so a second one finds nothing.
  EXPECT_EQ(kind_of(stop(temp.path())), "busy");
}

TEST_F(Recorder, TimeLimitKeepsTheFirstPartAndStopsTheLevels) {
  // The limit has to be in the services before the app is built, hence a second app. It shares the
  // fixture's fake engine and audio, and the fixture's own app stays idle.
  SpeechState::Services limited = services();
  limited.timings.max_record_seconds = 0.6f;
  SpeechApp short_app(limited);
  // The tone fills blocks 20 to 59, which is 0.2 s to 0.6 s, so the part that is kept contains
  // speech.
  auto device = speaking_device("Mikro", 20, 60);
  device->repeat = true;
  device->block_period = std::chrono::milliseconds(2);  // 10 ms of audio every 2 ms
  audio->default_device = device;
  testing::write_file_of_size(model_path(temp.path()), kBytes);
  ASSERT_TRUE(start_recording(short_app.fake.app, short_app.state, std::nullopt).ok());
  // At five times real time this would be about 4.5 s of audio, far beyond the limit of 0.6 s.
  std::this_thread::sleep_for(std::chrono::milliseconds(900));
  auto events = short_app.events(kLevelChannel);
  ASSERT_FALSE(events.empty());
  // The levels stop near the limit although the recording is not stopped until 900 ms have passed.
  EXPECT_LT(events.back()["secs"].get<float>(), 0.75f);
  auto reply = stop_recording(short_app.fake.app, short_app.state, "de", temp.path().string());
  ASSERT_TRUE(reply.ok()) << dump_json(reply.error());
  // Exactly the cap was kept: 0.6 s at 16 kHz.
  EXPECT_FLOAT_EQ(reply.value()["audio_secs"].get<float>(), 0.6f);
}

}  // namespace
}  // namespace kavrin::speech
