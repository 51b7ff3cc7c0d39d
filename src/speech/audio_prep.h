#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kavrin::speech {

inline constexpr std::uint32_t kTargetRate = 16000;
inline constexpr std::size_t kFrameSamples = 320;  // 20 ms at 16 kHz

// Whole frames only, each replaced by the mean of its channel values; with one channel or none
// the samples stay as they are.
std::vector<float> mix_to_mono(std::vector<float> samples, std::uint64_t channels);

// To 16 kHz: the mean of the covered inputs when going down, straight-line interpolation when
// going up, unchanged at 16 kHz.
std::vector<float> resample_to_target(std::vector<float> samples, std::uint32_t rate);

// The RMS value of each 20 ms frame; the last frame may be shorter.
std::vector<float> frame_levels(std::span<const float> samples);

// The samples to hand to the engine: the voiced part with 300 ms before and after it.
struct SpeechRange {
  std::size_t begin = 0;
  std::size_t end = 0;  // exclusive
};

// Nothing when no frame, or too few frames, stand out from the noise.
std::optional<SpeechRange> find_speech(std::span<const float> samples);

}  // namespace kavrin::speech
