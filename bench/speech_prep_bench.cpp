// Benchmark: what a dictation of 60 s costs before the engine runs, against one plain pass.
// 60 s of 48 kHz stereo speech (espeak-ng's voice, brought to 48 kHz, a little apart on the two
// channels) go through the transcription's preparation: mono mix, resampling to 16 kHz, voice
// detection and trimming. The baseline reads the same samples once (a sum of squares). Prints
// the medians and their ratio.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "speech/transcribe.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<float> spoken_speech(const std::string& wav) {
  std::ifstream in(wav, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> samples;
  for (std::size_t i = 44; i + 1 < bytes.size(); i += 2) {
    std::int16_t value;
    std::memcpy(&value, bytes.data() + i, 2);
    samples.push_back(float(value) / 32768.0f);
  }
  return samples;
}

// Speech at 22,050 Hz repeated with pauses to 60 s of 48 kHz stereo.
kavrin::speech::Recording minute_of_speech(const std::vector<float>& speech) {
  constexpr std::size_t kFrames = 48000 * 60;
  kavrin::speech::Recording recording{std::vector<float>(2 * kFrames), 48000, 2};
  const double step = 22050.0 / 48000.0;
  const std::size_t pause = 48000 / 2;
  for (std::size_t f = 0; f < kFrames; ++f) {
    std::size_t cycle = std::size_t(double(speech.size()) / step) + pause;
    std::size_t at = f % cycle;
    float value = 0.0f;
    if (at < cycle - pause) {
      double position = double(at) * step;
      auto i = std::size_t(position);
      float a = speech[std::min(i, speech.size() - 1)];
      float b = speech[std::min(i + 1, speech.size() - 1)];
      value = a + (b - a) * float(position - double(i));
    }
    recording.samples[2 * f] = value;
    recording.samples[2 * f + 1] = value * 0.9f + 0.0005f * float((f * 7919) % 13) / 13.0f;
  }
  return recording;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const char* wav = argc > 1 ? argv[1] : nullptr;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
  if (!wav) {
    std::fprintf(stderr, "usage: speech_prep_bench SPEECH.wav [rounds]\n");
    return 2;
  }
  const auto recording = minute_of_speech(spoken_speech(wav));
  std::vector<double> prepare_ms, pass_ms;
  std::size_t kept = 0;
  double sink = 0;
  for (int round = 0; round < rounds; ++round) {
    auto copy = recording;  // the job owns its recording
    auto start = Clock::now();
    auto prepared = kavrin::speech::prepare_audio(std::move(copy));
    prepare_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (auto* audio = std::get_if<kavrin::speech::PreparedAudio>(&prepared)) {
      kept = audio->samples.size();
    }

    start = Clock::now();
    float sum = 0.0f;
    for (float value : recording.samples) sum += value * value;
    pass_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    sink += sum;
  }
  const double prepare = median(prepare_ms), pass = median(pass_ms);
  std::printf("60 s of 48 kHz stereo speech (%zu samples), %d rounds, medians\n",
              recording.samples.size(), rounds);
  std::printf("  mono mix + resample + voice detection + trim: %8.2f ms (%zu samples kept)\n",
              prepare, kept);
  std::printf("  one plain pass over the samples:              %8.2f ms\n", pass);
  std::printf("  ratio: %.2f   (checksum %.1f)\n", prepare / pass, sink);
  return 0;
}
