#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "host/json.h"
#include "platform/cpu_features.h"
#include "speech/state.h"

namespace kavrin::speech {

// The models folder: dir itself when it holds anything but white space, else "models" in the
// application data folder (or in the current folder when there is none). Creates nothing.
std::filesystem::path models_dir(const std::optional<std::string>& dir,
                                 const std::filesystem::path& data_dir);

// The model file in a models folder, and its partial download beside it.
std::filesystem::path model_path(const std::filesystem::path& folder);
std::filesystem::path partial_path(const std::filesystem::path& model);

// A path as display text; what is not valid UTF-8 becomes U+FFFD.
std::string path_text(const std::filesystem::path& path);

// True when an entry at path (links followed) has exactly the given size.
bool has_size(const std::filesystem::path& path, std::uint64_t bytes);

// The folder whose volume tells the free space for folder: the nearest of it and its parents
// that exists, else ".".
std::filesystem::path existing_folder_for(const std::filesystem::path& folder);

// AVX2 and FMA with the AVX register state enabled by the system, and F16C.
bool cpu_supported_by(const platform::CpuidWords& words);
// The same for this processor, tested once per process.
bool cpu_supported();

// The reply of speech_status: {installed, path, dir, free_bytes, model_bytes, cpu_ok}.
Json speech_status(const std::optional<std::string>& dir, const std::filesystem::path& data_dir,
                   const ModelSource& model);

}  // namespace kavrin::speech
