#include "speech/audio_prep.h"

#include <algorithm>
#include <cmath>

namespace kavrin::speech {
namespace {

constexpr float kMinimumThreshold = 0.0031622776f;  // -50 dBFS
constexpr float kNoiseFactor = 3.0f;
constexpr float kFrameSeconds = 0.02f;
constexpr float kMinimumSpeechSeconds = 0.3f;
constexpr std::size_t kLeadInFrames = 15;
constexpr std::size_t kTailSamples = 4800;

std::vector<float> average_down(const std::vector<float>& input, double ratio) {
  const std::size_t n = input.size();
  const auto length = static_cast<std::size_t>(std::floor(static_cast<double>(n) / ratio));
  std::vector<float> output(length);
  for (std::size_t j = 0; j < length; ++j) {
    auto start = static_cast<std::size_t>(std::floor(static_cast<double>(j) * ratio));
    double reach = std::min(static_cast<double>(j + 1) * ratio, static_cast<double>(n));
    auto end = static_cast<std::size_t>(std::ceil(reach));
    end = std::min(std::max(std::min(end, n), start + 1), n);
    float sum = 0.0f;
    for (std::size_t i = start; i < end; ++i) sum += input[i];
    output[j] = sum / static_cast<float>(end - start);
  }
  return output;
}

std::vector<float> interpolate_up(const std::vector<float>& input, double ratio) {
  const std::size_t n = input.size();
  const auto length = static_cast<std::size_t>(std::floor(static_cast<double>(n) / ratio));
  std::vector<float> output(length);
  for (std::size_t j = 0; j < length; ++j) {
    double position = static_cast<double>(j) * ratio;
    auto i = static_cast<std::size_t>(std::floor(position));
    float a = input[i];
    float b = i + 1 < n ? input[i + 1] : a;
    auto fraction = static_cast<float>(position - static_cast<double>(i));
    output[j] = a + (b - a) * fraction;
  }
  return output;
}

}  // namespace

std::vector<float> mix_to_mono(std::vector<float> samples, std::uint64_t channels) {
  if (channels <= 1) return samples;
  const std::size_t frames = samples.size() / channels;
  const auto count = static_cast<float>(channels);
  // In place: frame f is read from f * channels onwards, at or after where it is written.
  for (std::size_t f = 0; f < frames; ++f) {
    const float* frame = samples.data() + f * channels;
    float sum = 0.0f;
    for (std::uint64_t c = 0; c < channels; ++c) sum += frame[c];
    samples[f] = sum / count;
  }
  samples.resize(frames);
  samples.shrink_to_fit();
  return samples;
}

std::vector<float> resample_to_target(std::vector<float> samples, std::uint32_t rate) {
  if (rate == kTargetRate) return samples;
  const double ratio = static_cast<double>(rate) / kTargetRate;
  return ratio > 1.0 ? average_down(samples, ratio) : interpolate_up(samples, ratio);
}

std::vector<float> frame_levels(std::span<const float> samples) {
  std::vector<float> levels;
  levels.reserve((samples.size() + kFrameSamples - 1) / kFrameSamples);
  for (std::size_t begin = 0; begin < samples.size(); begin += kFrameSamples) {
    std::size_t length = std::min(kFrameSamples, samples.size() - begin);
    float sum = 0.0f;
    for (std::size_t i = begin; i < begin + length; ++i) sum += samples[i] * samples[i];
    levels.push_back(std::sqrt(sum / static_cast<float>(length)));
  }
  return levels;
}

std::optional<SpeechRange> find_speech(std::span<const float> samples) {
  const std::vector<float> levels = frame_levels(samples);
  if (levels.empty()) return std::nullopt;
  std::vector<float> sorted = levels;
  auto noise_at = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 10);
  // A frame with a not-a-number sample sorts last, so the order stays a strict one.
  std::nth_element(sorted.begin(), noise_at, sorted.end(), [](float a, float b) {
    if (std::isnan(a)) return false;
    return std::isnan(b) || a < b;
  });
  const float threshold = std::max(kNoiseFactor * *noise_at, kMinimumThreshold);

  std::optional<std::size_t> first, last;
  std::size_t voiced = 0;
  for (std::size_t f = 0; f < levels.size(); ++f) {
    if (!(levels[f] > threshold)) continue;
    if (!first) first = f;
    last = f;
    ++voiced;
  }
  if (!first) return std::nullopt;
  if (static_cast<float>(voiced) * kFrameSeconds < kMinimumSpeechSeconds) return std::nullopt;

  SpeechRange range;
  range.begin = (*first > kLeadInFrames ? *first - kLeadInFrames : 0) * kFrameSamples;
  range.end = std::min((*last + 1) * kFrameSamples + kTailSamples, samples.size());
  return range;
}

}  // namespace kavrin::speech
