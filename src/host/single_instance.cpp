#include "host/single_instance.h"

#include <glib-unix.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

namespace kavrin {
namespace {

sockaddr_un address_for(const std::string& key, socklen_t& length) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string name =
      "kavrin-" + std::to_string(::getuid()) + "-" + std::to_string(std::hash<std::string>{}(key));
  // Abstract namespace: a leading zero byte, no file on disk.
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return address;
}

bool notify_running(const sockaddr_un& address, socklen_t length) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // A connection is the whole message: the first instance shows itself when it accepts, and may
  // close its end before the line is written, so the line can fail (never with SIGPIPE).
  bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
  if (connected) (void)::send(fd, "show\n", 5, MSG_NOSIGNAL);
  ::close(fd);
  return connected;
}

}  // namespace

SingleInstance::Outcome SingleInstance::acquire(const std::string& key,
                                                std::unique_ptr<SingleInstance>& out) {
  socklen_t length = 0;
  sockaddr_un address = address_for(key, length);
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return Outcome::Failed;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
      if (::listen(fd, 8) != 0) {
        ::close(fd);
        return Outcome::Failed;
      }
      out.reset(new SingleInstance(fd));
      return Outcome::First;
    }
    int code = errno;
    ::close(fd);
    if (code != EADDRINUSE) return Outcome::Failed;
    if (notify_running(address, length)) return Outcome::OtherNotified;
    // The other instance is just ending; try to take the name over.
  }
  return Outcome::Failed;
}

SingleInstance::~SingleInstance() {
  if (source_) g_source_remove(source_);
  ::close(fd_);
}

void SingleInstance::watch(std::function<void()> on_show) {
  on_show_ = std::move(on_show);
  source_ = g_unix_fd_add(fd_, G_IO_IN, reinterpret_cast<GUnixFDSourceFunc>(&on_ready), this);
}

int SingleInstance::on_ready(int fd, unsigned condition, void* self) {
  auto* instance = static_cast<SingleInstance*>(self);
  for (;;) {
    int peer = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) break;
    ucred credentials{};
    socklen_t size = sizeof credentials;
    bool same_user = ::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
                     credentials.uid == ::getuid();
    ::close(peer);
    if (same_user && instance->on_show_) instance->on_show_();
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace kavrin
