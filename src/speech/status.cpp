#include "speech/status.h"

#include "host/text.h"
#include "platform/disk_space.h"

namespace kavrin::speech {
namespace {

constexpr std::uint32_t kFma = 1u << 12;
constexpr std::uint32_t kXsave = 1u << 26;
constexpr std::uint32_t kOsXsave = 1u << 27;
constexpr std::uint32_t kF16c = 1u << 29;
constexpr std::uint32_t kAvx2 = 1u << 5;
constexpr std::uint64_t kSseAndAvxState = 0x6;

bool readable(const std::filesystem::path& path) {
  std::error_code error;
  auto status = std::filesystem::status(path, error);
  return !error && std::filesystem::exists(status);
}

}  // namespace

std::filesystem::path models_dir(const std::optional<std::string>& dir,
                                 const std::filesystem::path& data_dir) {
  if (dir && !trim_unicode_space(decode_utf8_lossy(*dir)).empty()) return *dir;
  if (data_dir.empty()) return std::filesystem::path(".") / kModelsFolder;
  return data_dir / kModelsFolder;
}

std::filesystem::path model_path(const std::filesystem::path& folder) {
  return folder / kModelFile;
}

std::filesystem::path partial_path(const std::filesystem::path& model) {
  return std::filesystem::path(model.native() + ".part");
}

std::string path_text(const std::filesystem::path& path) {
  return decode_utf8_lossy(path.native());
}

bool has_size(const std::filesystem::path& path, std::uint64_t bytes) {
  std::error_code error;
  // A folder has no file size, and so never the model's.
  auto size = std::filesystem::file_size(path, error);
  return !error && size == bytes;
}

std::filesystem::path existing_folder_for(const std::filesystem::path& folder) {
  std::filesystem::path current = folder;
  while (!readable(current)) {
    std::filesystem::path parent = current.parent_path();
    if (parent.empty() || parent == current) return ".";
    current = parent;
  }
  return current;
}

bool cpu_supported_by(const platform::CpuidWords& words) {
  const bool avx_state = (words.leaf1_ecx & kXsave) && (words.leaf1_ecx & kOsXsave) &&
                         (words.xcr0 & kSseAndAvxState) == kSseAndAvxState;
  const bool avx2 = avx_state && (words.leaf7_ebx & kAvx2);
  const bool fma = avx_state && (words.leaf1_ecx & kFma);
  const bool f16c = words.leaf1_ecx & kF16c;
  return avx2 && fma && f16c;
}

bool cpu_supported() {
  static const bool supported = cpu_supported_by(platform::read_cpuid_words());
  return supported;
}

Json speech_status(const std::optional<std::string>& dir, const std::filesystem::path& data_dir,
                   const ModelSource& model) {
  const std::filesystem::path folder = models_dir(dir, data_dir);
  const std::filesystem::path path = model_path(folder);
  const auto free = platform::available_bytes(existing_folder_for(folder));
  Json status = Json::object();
  status["installed"] = has_size(path, model.bytes);
  status["path"] = path_text(path);
  status["dir"] = path_text(folder);
  status["free_bytes"] = free.value_or(0);
  status["model_bytes"] = model.bytes;
  status["cpu_ok"] = cpu_supported();
  return status;
}

}  // namespace kavrin::speech
