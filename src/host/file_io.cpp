/*
 * Wraps descriptor calls so that callers need not handle interruptions and short transfers
 * themselves. The writing and flushing functions come in two layers: the _or_errno ones return the
 * bare number, and the others turn it into a Status with text. Reading gives all the content or
 * nothing, never a part.
 */
#include "host/file_io.h"

#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <system_error>

#include "host/text.h"

namespace kavrin {

void UniqueFd::reset() {
  // 0 is a valid descriptor, hence >= 0. The -1 set afterwards makes a second reset harmless.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::string os_error_text(int code) {
  return std::system_category().message(code) + " (os error " + std::to_string(code) + ")";
}

int write_all_or_errno(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write that takes nothing would take nothing again: no endless loop.
    if (written == 0) return EIO;
    // After a short write the loop goes on with the remainder: if 4 of 10 bytes were taken, 6 are
    // left.
    data.remove_prefix(static_cast<size_t>(written));
  }
  return 0;
}

int fsync_or_errno(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

Status write_all(int fd, std::string_view data) {
  if (int code = write_all_or_errno(fd, data)) return os_error(code);
  return ok_status();
}

Status fsync_retrying(int fd) {
  if (int code = fsync_or_errno(fd)) return os_error(code);
  return ok_status();
}

std::string proc_fd_path(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

std::optional<std::string> read_open_file(int fd) {
  std::string text;
  char buffer[65536];
  for (;;) {
    // Reads from the descriptor's current offset, so what was read before is not included.
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) return text;
    text.append(buffer, static_cast<size_t>(n));
  }
}

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // Read into room for the whole file, never moved while it fills; a file that grows
  // meanwhile is read to its end.
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  std::string text;
  // The size is only a hint for the reservation; if it cannot be had, the text simply grows as it
  // is read.
  reserve_text(text, ec ? 0 : static_cast<size_t>(size) + 1);
  char buffer[64 * 1024];
  // The last, partly filled block makes read fail but still counts: 100000 bytes arrive as 65536
  // and then 34464, and the next gcount of 0 ends the loop.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<size_t>(in.gcount()));
  }
  // Reaching the end sets only the eof and fail bits; bad means a real read error.
  if (in.bad()) return std::nullopt;
  return text;
}

}  // namespace kavrin
