// The transcription's preparation of the audio: mono mix, resampling to 16 kHz, voice detection
// and trimming, as case tables of the edge cases that matter.
#include "speech/audio_prep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "speech/errors.h"
#include "speech/transcribe.h"

namespace kavrin::speech {
namespace {

// A 440 Hz tone of amplitude 0.5 in the given frames of 320 samples, silence elsewhere.
std::vector<float> voiced_frames(std::size_t frames, std::size_t first, std::size_t last) {
  std::vector<float> samples(frames * kFrameSamples, 0.0f);
  for (std::size_t f = first; f <= last && f < frames; ++f) {
    for (std::size_t i = 0; i < kFrameSamples; ++i) {
      std::size_t n = f * kFrameSamples + i;
      samples[n] = 0.5f * std::sin(2.0f * 3.14159265f * 440.0f * float(n) / 16000.0f);
    }
  }
  return samples;
}

TEST(MonoMix, MeanOfEachWholeFrame) {
  struct Case {
    const char* name;
    std::vector<float> in;
    std::uint64_t channels;
    std::vector<float> out;
  } cases[] = {
      {"stereo", {1, 3, -1, 1, 0.5f, 0.25f}, 2, {2, 0, 0.375f}},
      {"trailing partial frame dropped", {1, 3, 5}, 2, {2}},
      {"three channels in channel order", {1, 2, 3, 4, 5, 6}, 3, {2, 5}},
      {"mono unchanged", {0.1f, -0.2f}, 1, {0.1f, -0.2f}},
      {"no channel count: unchanged", {0.1f, -0.2f}, 0, {0.1f, -0.2f}},
      {"fewer samples than one frame", {1}, 2, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(mix_to_mono(c.in, c.channels), c.out) << c.name;
}

TEST(MonoMix, SumsInSinglePrecisionBeforeDividing) {
  // 1e8 + 1 - 1e8 is 0 in single precision, so the mean is 0, not 1/3.
  EXPECT_EQ(mix_to_mono({1e8f, 1.0f, -1e8f}, 3), std::vector<float>{0.0f});
}

TEST(Resample, DownUpAndUnchanged) {
  // 48 kHz: every output is the mean of three inputs.
  std::vector<float> in48(48000);
  for (std::size_t i = 0; i < in48.size(); ++i) in48[i] = float(i % 7) / 7.0f;
  auto out48 = resample_to_target(in48, 48000);
  ASSERT_EQ(out48.size(), 16000u);
  for (std::size_t j : {std::size_t(0), std::size_t(1), std::size_t(5000), std::size_t(15999)}) {
    EXPECT_FLOAT_EQ(out48[j], (in48[3 * j] + in48[3 * j + 1] + in48[3 * j + 2]) / 3.0f) << j;
  }

  // 8 kHz: twice as many; even outputs are the inputs, odd ones the midpoints, the last one
  // repeats the last input.
  std::vector<float> in8 = {0.0f, 1.0f, -1.0f, 0.5f};
  EXPECT_EQ(resample_to_target(in8, 8000),
            (std::vector<float>{0.0f, 0.5f, 1.0f, 0.0f, -1.0f, -0.25f, 0.5f, 0.5f}));

  // 44.1 kHz: r = 2.75625 and L = floor(n / r).
  struct Length {
    std::size_t n, expected;
  } lengths[] = {{44100, 16000}, {1000, 362}, {2, 0}, {3, 1}, {0, 0}};
  for (const auto& c : lengths) {
    EXPECT_EQ(resample_to_target(std::vector<float>(c.n, 0.25f), 44100).size(), c.expected) << c.n;
  }
  // Each output of a ramp at 44.1 kHz averages the inputs it covers.
  std::vector<float> ramp(441);
  std::iota(ramp.begin(), ramp.end(), 0.0f);
  auto out441 = resample_to_target(ramp, 44100);
  ASSERT_EQ(out441.size(), 160u);
  EXPECT_FLOAT_EQ(out441[0], 1.0f);                    // inputs 0..2
  EXPECT_FLOAT_EQ(out441[1], (2 + 3 + 4 + 5) / 4.0f);  // floor(2.75625) .. ceil(5.5125)
  EXPECT_FLOAT_EQ(out441[159], (438 + 439 + 440) / 3.0f);

  std::vector<float> same = {0.1f, 0.2f, 0.3f};
  EXPECT_EQ(resample_to_target(same, 16000), same);
}

TEST(VoiceDetection, FramesThresholdAndTrimming) {
  struct Case {
    const char* name;
    std::vector<float> samples;
    std::optional<std::pair<std::size_t, std::size_t>> range;
  } cases[] = {
      {"digital silence", std::vector<float>(16000, 0.0f), std::nullopt},
      {"15 voiced frames are too few", voiced_frames(200, 50, 64), std::nullopt},
      {"16 voiced frames pass", voiced_frames(200, 50, 65), std::pair{35 * 320u, 66 * 320u + 4800}},
      {"speech in frames 10 to 100 of 200", voiced_frames(200, 10, 100), std::pair{0u, 37120u}},
      {"speech to the very end: the tail is clamped", voiced_frames(100, 40, 99),
       std::pair{25 * 320u, 32000u}},
      {"a quiet tone below -50 dBFS is no speech",
       [] {
         auto quiet = voiced_frames(100, 0, 99);
         for (auto& v : quiet) v *= 0.004f;  // RMS about 0.0014
         return quiet;
       }(),
       std::nullopt},
  };
  for (const auto& c : cases) {
    auto found = find_speech(c.samples);
    ASSERT_EQ(found.has_value(), c.range.has_value()) << c.name;
    if (!found) continue;
    EXPECT_EQ(found->begin, c.range->first) << c.name;
    EXPECT_EQ(found->end, c.range->second) << c.name;
  }
}

TEST(VoiceDetection, ThresholdFollowsTheNoiseFloor) {
  // Steady noise in every frame: the noise estimate rises with it, so nothing stands out.
  std::vector<float> noise(32000);
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = (i % 2 ? 0.05f : -0.05f);
  EXPECT_FALSE(find_speech(noise));
  // A loud part over that noise does stand out.
  auto loud = voiced_frames(100, 30, 60);
  for (std::size_t i = 0; i < loud.size(); ++i) loud[i] += noise[i];
  auto found = find_speech(loud);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->begin, 15 * 320u);
}

TEST(VoiceDetection, NotANumberDoesNotBreakTheSort) {
  auto samples = voiced_frames(300, 100, 200);
  for (std::size_t i = 0; i < samples.size(); i += 3000) samples[i] = std::nanf("");
  // Frames with a NaN count as unvoiced; the others still make the speech.
  auto found = find_speech(samples);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->begin, 85 * 320u);
  EXPECT_EQ(found->end, 201 * 320u + 4800);
}

TEST(PrepareAudio, LengthChecksBeforeVoiceDetection) {
  struct Case {
    const char* name;
    Recording recording;
    const char* kind;  // null: accepted
  } cases[] = {
      {"no samples", Recording{{}, 16000, 1}, kind::kTooShort},
      {"7,999 samples at 16 kHz", Recording{voiced_frames(25, 3, 24), 16000, 1}, nullptr},
      {"8,000 samples of speech", Recording{voiced_frames(25, 3, 24), 16000, 1}, nullptr},
      {"half a second of silence", Recording{std::vector<float>(8000, 0.0f), 16000, 1},
       kind::kNoSpeech},
      {"one stereo sample", Recording{{0.5f}, 48000, 2}, kind::kTooShort},
  };
  cases[1].recording.samples.resize(7999);
  cases[1].kind = kind::kTooShort;
  for (auto& c : cases) {
    auto prepared = prepare_audio(c.recording);
    if (!c.kind) {
      ASSERT_TRUE(std::holds_alternative<PreparedAudio>(prepared)) << c.name;
      EXPECT_FLOAT_EQ(std::get<PreparedAudio>(prepared).audio_secs, 0.5f) << c.name;
    } else {
      ASSERT_TRUE(std::holds_alternative<CommandError>(prepared)) << c.name;
      EXPECT_STREQ(std::get<CommandError>(prepared).kind, c.kind) << c.name;
    }
  }
}

TEST(PrepareAudio, FortyEightKilohertzStereoSecondIsOneSecondAtSixteen) {
  // 1 s of 48 kHz stereo with the same tone on both channels after 0.2 s of silence.
  Recording recording{std::vector<float>(96000), 48000, 2};
  for (std::size_t f = 9600; f < 48000; ++f) {
    float v = 0.5f * std::sin(2.0f * 3.14159265f * 440.0f * float(f) / 48000.0f);
    recording.samples[2 * f] = v;
    recording.samples[2 * f + 1] = v;
  }
  auto prepared = prepare_audio(recording);
  ASSERT_TRUE(std::holds_alternative<PreparedAudio>(prepared));
  EXPECT_FLOAT_EQ(std::get<PreparedAudio>(prepared).audio_secs, 1.0f);
  // The lead-in before the first voiced frame (frame 10) reaches back to the start.
  EXPECT_EQ(std::get<PreparedAudio>(prepared).samples.size(), 16000u);
}

}  // namespace
}  // namespace kavrin::speech
