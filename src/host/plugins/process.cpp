#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "host/app.h"
#include "host/file_io.h"
#include "host/plugins/plugins.h"

namespace kavrin::plugins {
namespace {

// The command line this process was started with.
std::vector<std::string> own_arguments() {
  std::string text = read_whole_file("/proc/self/cmdline").value_or("");
  std::vector<std::string> arguments;
  std::string current;
  for (char c : text) {
    if (c == '\0') {
      arguments.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) arguments.push_back(current);
  return arguments;
}

void restart(App&, Invocation& call) {
  std::vector<std::string> arguments = own_arguments();
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // Our sockets are close-on-exec, so the new process takes over the single-instance name.
  ::execv("/proc/self/exe", argv.data());
  int code = errno;
  call.reply->reject("restart failed: " + std::string(std::strerror(code)));
}

class ProcessPlugin : public Plugin {
 public:
  ProcessPlugin() { operations_.add("restart", &restart); }
  std::string_view name() const override { return "process"; }
  const OperationTable& operations() const override { return operations_; }

 private:
  OperationTable operations_;
};

}  // namespace

std::unique_ptr<Plugin> make_process_plugin() {
  return std::make_unique<ProcessPlugin>();
}

}  // namespace kavrin::plugins
