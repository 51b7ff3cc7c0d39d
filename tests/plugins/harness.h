#pragma once

// Runs host plugins as units: an App over a fresh data folder with a persisted file scope.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "host/plugin.h"
#include "support/fake_app.h"

namespace kavrin::plugin_tests {

inline std::string read_all(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_all(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

struct TempDir {
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kv-plugins-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

inline std::filesystem::path make_data(const std::filesystem::path& dir, const std::string& name) {
  if (name.empty()) return dir;
  std::filesystem::create_directories(dir / name);
  return dir / name;
}

struct Harness {
  // data_name: the data folder is that folder inside the temporary one, and fenced off from the
  // file scope as the application's is; empty: the temporary folder itself, not fenced.
  explicit Harness(const std::string& data_name = "")
      : data(make_data(dir.path, data_name)),
        scope(data / ".persisted-scope", data_name.empty() ? std::filesystem::path() : data),
        app(App::Parts{&fake.context, &fake.main, &fake.runtime, &fake.events, &fake.states, &scope,
                       &fake.windows, data, [](int) {}}) {}

  // Sends one operation without waiting for its answer.
  std::shared_ptr<testing::CapturedReply> start(Plugin& plugin, const std::string& operation,
                                                Json args = Json::object()) {
    auto reply = std::make_shared<testing::CapturedReply>();
    Invocation call{"plugin:" + std::string(plugin.name()) + "|" + operation, std::move(args),
                    "main", reply};
    const OperationHandler* handler = plugin.operations().find(operation);
    if (!handler) {
      reply->reject("unhandled operation");
    } else {
      (*handler)(app, call);
    }
    return reply;
  }

  // Pumps the main queue until the reply has come.
  Result<Json> finish(const std::shared_ptr<testing::CapturedReply>& reply,
                      int timeout_ms = 20000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!reply->answered()) {
      fake.main.pump();
      if (std::chrono::steady_clock::now() > deadline) return fail("no answer in time");
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    fake.main.pump();
    if (reply->ok) return reply->value;
    return fail(reply->value);
  }

  Result<Json> call(Plugin& plugin, const std::string& operation, Json args = Json::object(),
                    int timeout_ms = 20000) {
    return finish(start(plugin, operation, std::move(args)), timeout_ms);
  }

  TempDir dir;
  std::filesystem::path data;
  testing::FakeApp fake;
  FileScope scope;
  App app;
};

}  // namespace kavrin::plugin_tests
