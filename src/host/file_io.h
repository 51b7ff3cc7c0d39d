#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "host/result.h"

namespace kavrin {

// Owns one file descriptor.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  void reset();

 private:
  int fd_ = -1;
};

// The system's text for an error number, with the number: "No such file or directory (os
// error 2)".
std::string os_error_text(int code);
inline Failure os_error(int code) {
  return fail(os_error_text(code));
}

// The whole of data, through short writes and interruptions.
Status write_all(int fd, std::string_view data);
// Flushes the file to the disk, through interruptions.
Status fsync_retrying(int fd);
// The same two, failing with the system's error number (0 on success).
int write_all_or_errno(int fd, std::string_view data);
int fsync_or_errno(int fd);
// Everything left to read from fd; nothing when reading fails.
std::optional<std::string> read_open_file(int fd);
// The whole content of a file; nothing when it cannot be opened or read.
std::optional<std::string> read_whole_file(const std::filesystem::path& path);
// The path under which the kernel opens what fd refers to.
std::string proc_fd_path(int fd);

}  // namespace kavrin
