// Streams a chat of many pieces from the test provider as fast as it can send them and
// compares the time until a stand-in for the page's side has received the last piece with
// curl's own transfer time (-w %{time_total}) for the same stream. Prints the ratio and the
// host's added latency per piece. The figure with the real page: bench/ai-stream.mjs.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "ai/chat.h"
#include "ai/provider_server.h"
#include "ai/state.h"
#include "host/invocation.h"
#include "support/fake_app.h"

using namespace kavrin;
using Clock = std::chrono::steady_clock;

namespace {

// A main queue served by its own thread, as the GLib main loop serves the real one.
class ThreadMainQueue : public MainQueue {
 public:
  ThreadMainQueue() : thread_([this] { run(); }) {}
  ~ThreadMainQueue() override {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  // Drops what is posted: measures the chat job alone, without the delivery to the page.
  bool discard = false;

  void post(std::function<void()> fn) override {
    if (discard) return;
    bool wake;
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(fn));
      wake = sleeping_;
    }
    // Like a main loop, it is only woken when it sleeps.
    if (wake) cv_.notify_one();
  }
  bool on_main_thread() const override { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      sleeping_ = true;
      cv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      sleeping_ = false;
      if (queue_.empty()) return;
      std::deque<std::function<void()>> batch;
      batch.swap(queue_);
      lock.unlock();
      for (auto& fn : batch) fn();
      lock.lock();
    }
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool stop_ = false;
  bool sleeping_ = false;
  std::thread thread_;
};

// Notes when the final event of the chat arrives at the page's side.
class TimingSink : public EventSink {
 public:
  void deliver(std::string_view, std::string_view, std::string_view payload) override {
    std::lock_guard lock(mutex);
    if (payload.find("\"type\":\"chunk\"") != std::string_view::npos) {
      ++chunks;
      last_chunk = Clock::now();
    } else {
      final_payload = std::string(payload);
      finished = true;
      cv.notify_all();
    }
  }
  std::mutex mutex;
  std::condition_variable cv;
  int chunks = 0;
  bool finished = false;
  std::string final_payload;
  Clock::time_point last_chunk;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int pieces = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;

  std::string body;
  for (int i = 0; i < pieces; ++i) {
    body +=
        R"(data: {"id":"chatcmpl-1","object":"chat.completion.chunk","choices":[{"index":0,"delta":{"content":"piece )" +
        std::to_string(i) +
        R"( "},"finish_reason":null}]})"
        "\n\n";
  }
  body += "data: [DONE]\n\n";

  testing::ProviderServer server;
  server.route("bench", [&](testing::Connection& c) {
    c.stream_head();
    for (size_t at = 0; at < body.size(); at += 16384) c.chunk(body.substr(at, 16384));
    c.end_chunks();
  });
  std::string url = server.base("bench") + "/chat/completions";

  // curl's own transfer time, without its start-up.
  std::vector<double> curl_ms;
  for (int r = 0; r < rounds; ++r) {
    std::string command =
        "curl -s -N -o /dev/null -w '%{time_total}' -X POST -H 'Content-Type: application/json' "
        "--data '{\"stream\":true}' '" +
        url + "'";
    FILE* pipe = popen(command.c_str(), "r");
    double seconds = 0;
    bool read = pipe && std::fscanf(pipe, "%lf", &seconds) == 1;
    if (!pipe || pclose(pipe) != 0 || !read) {
      std::fprintf(stderr, "curl failed\n");
      return 1;
    }
    curl_ms.push_back(seconds * 1000.0);
  }

  std::vector<double> host_ms, job_ms;
  for (int r = 0; r < 2 * rounds; ++r) {
    bool job_only = r >= rounds;
    AppContext context;
    ThreadMainQueue main;
    Runtime runtime(4, 4);
    auto sink = std::make_shared<TimingSink>();
    EventBus events(main, sink);
    StateRegistry states;
    states.manage(std::make_shared<ai::AiState>(), ai::kAiStateType);
    FileScope scope("");
    testing::FakeWindows windows;
    App app(App::Parts{&context, &main, &runtime, &events, &states, &scope, &windows,
                       std::filesystem::temp_directory_path(), [](int) {}});
    ai::ChatRequest request{
        server.base("bench"), std::nullopt, "m", {{"user", "go"}}, ai::ApiStyle::OpenAi};
    main.discard = job_only;
    auto state = states.find<ai::AiState>();
    auto start = Clock::now();
    auto started = ai::start_chat(app, "bench" + std::to_string(r), request);
    if (!started) return 1;
    if (job_only) {
      // The job removes its entry right after its final event.
      for (;;) {
        {
          std::lock_guard lock(state->mutex);
          if (state->chats.empty()) break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
      job_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      runtime.shutdown();
      continue;
    }
    std::unique_lock lock(sink->mutex);
    sink->cv.wait(lock, [&] { return sink->finished; });
    if (sink->chunks != pieces || sink->final_payload != R"({"type":"done"})") {
      std::fprintf(stderr, "host stream incomplete: %d pieces, %s\n", sink->chunks,
                   sink->final_payload.c_str());
      return 1;
    }
    host_ms.push_back(std::chrono::duration<double, std::milli>(sink->last_chunk - start).count());
    lock.unlock();
    runtime.shutdown();
  }

  double curl = median(curl_ms), host = median(host_ms), job = median(job_ms);
  std::printf("pieces:                     %d\n", pieces);
  std::printf("curl, time_total:           %.1f ms (median of %d)\n", curl, rounds);
  std::printf("host, until the last piece: %.1f ms (median of %d)\n", host, rounds);
  std::printf("ratio host / curl:          %.2f (aim: at most 1.5)\n", host / curl);
  std::printf("added latency per piece:    %.2f us\n", (host - curl) * 1000.0 / pieces);
  std::printf("chat job alone (no delivery): %.1f ms, ratio %.2f\n", job, job / curl);
  return 0;
}
