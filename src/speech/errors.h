#pragma once

#include "dispatch/command_error.h"

namespace kavrin::speech {

namespace kind {
inline constexpr const char* kNoSpace = "no_space";
inline constexpr const char* kDownloadFailed = "download_failed";
inline constexpr const char* kBadChecksum = "bad_checksum";
inline constexpr const char* kBadDir = "bad_dir";
inline constexpr const char* kCancelled = "cancelled";
inline constexpr const char* kNoDevice = "no_device";
inline constexpr const char* kMicDenied = "mic_denied";
inline constexpr const char* kBusy = "busy";
inline constexpr const char* kRecording = "recording";
inline constexpr const char* kTooShort = "too_short";
inline constexpr const char* kNoSpeech = "no_speech";
inline constexpr const char* kCpuUnsupported = "cpu_unsupported";
inline constexpr const char* kNotInstalled = "not_installed";
inline constexpr const char* kEngine = "engine";
}  // namespace kind

}  // namespace kavrin::speech
