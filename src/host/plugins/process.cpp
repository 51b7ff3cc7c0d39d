/*
 * Offers the restart operation, which replaces the process image through execv and passes on the
 * arguments the process was started with. The file to run is worked out from the text of
 * /proc/self/exe, so that a restart after an update gets the new file. A successful execv does not
 * return, so a reply is sent only on failure.
 */
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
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
    // Each argument ends in a NUL, and an empty one is kept: "app", NUL, NUL, "x", NUL gives app,
    // an empty string and x.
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

}  // namespace

std::filesystem::path restart_executable(const std::string& running) {
  constexpr std::string_view kDeleted = " (deleted)";
  std::error_code error;
  // The full text is tried first, so a file whose name really ends in " (deleted)" is found;
  // otherwise "/opt/app (deleted)" loses its last 10 characters and /opt/app is tried.
  if (std::filesystem::is_regular_file(running, error)) return running;
  if (running.ends_with(kDeleted)) {
    std::string path = running.substr(0, running.size() - kDeleted.size());
    if (std::filesystem::is_regular_file(path, error)) return path;
  }
  return "/proc/self/exe";
}

namespace {

void restart(App&, Invocation& call) {
  std::vector<std::string> arguments = own_arguments();
  std::vector<char*> argv;
  // The pointers lead into the strings of arguments, which must stay alive and unchanged until
  // execv; the null pointer ends the list for it.
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::error_code error;
  std::filesystem::path running = std::filesystem::read_symlink("/proc/self/exe", error);
  // Our sockets are close-on-exec, so the new process takes over the single-instance name.
  ::execv(restart_executable(running.string()).c_str(), argv.data());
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
