#pragma once

#include <functional>
#include <memory>
#include <string>

namespace kavrin {

// One running instance per user and data folder, through an abstract unix socket whose name is
// derived from the key. The first instance listens; a later one asks it to show its main
// window and leaves. Only connections from the same user are heard.
class SingleInstance {
 public:
  enum class Outcome { First, OtherNotified, Failed };

  // The socket is closed on exec, so a restart can take it over.
  static Outcome acquire(const std::string& key, std::unique_ptr<SingleInstance>& out);
  ~SingleInstance();

  // Main loop: calls on_show for every request of a later instance.
  void watch(std::function<void()> on_show);

 private:
  explicit SingleInstance(int fd) : fd_(fd) {}
  static int on_ready(int fd, unsigned condition, void* self);

  int fd_;
  unsigned source_ = 0;
  std::function<void()> on_show_;
};

}  // namespace kavrin
