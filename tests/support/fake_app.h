/*
 * Builds a complete App whose surroundings are under the test's control. Work posted to the main
 * queue waits until the test calls pump(), and events, window requests, replies and exit requests
 * are recorded instead of acted on. The queue, the sink and the replies take a lock because worker
 * threads may reach them, while the window fake has none. FakeApp owns all the parts and hands the
 * App pointers to them, so it has to outlive whatever uses that App.
 */
#pragma once

// An App for host tests: a main queue the test pumps itself, windows that only record what
// was asked of them, and events collected in order.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/app.h"
#include "host/invocation.h"

namespace kavrin::testing {

class ManualMainQueue : public MainQueue {
 public:
  void post(std::function<void()> fn) override {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(fn));
  }
  // The main thread is the one that constructed the queue, whichever that was. pump() does not
  // check this, so it should be called from the same thread.
  bool on_main_thread() const override { return std::this_thread::get_id() == main_; }
  // Runs everything posted so far (and what that posts), on the calling thread.
  size_t pump() {
    // Returns how many functions ran, 0 for an empty queue. A function that posts itself again
    // each time would keep this loop from ending.
    size_t count = 0;
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return count;
        fn = std::move(queue_.front());
        queue_.pop_front();
      }
      // Runs with the lock released, because fn may call post(), which takes the same
      // non-recursive mutex.
      fn();
      ++count;
    }
  }

 private:
  std::thread::id main_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
};

struct RecordedEvent {
  std::string target, channel, payload;
};

class RecordingSink : public EventSink {
 public:
  void deliver(std::string_view target, std::string_view channel,
               std::string_view payload) override {
    std::lock_guard lock(mutex);
    // The views are copied into strings, since the caller's text need not outlive the call.
    events.push_back({std::string(target), std::string(channel), std::string(payload)});
  }
  void deliver_all(std::string_view target, std::string_view channel,
                   const std::vector<std::string>& payloads) override {
    size_t bytes = 0;
    for (const auto& payload : payloads) bytes += payload.size();
    {
      // The lock ends with this block, before the base class delivers the batch: deliver() locks
      // the same mutex, and a thread that locks it twice would hang.
      std::lock_guard lock(mutex);
      batch_bytes.push_back(bytes);
    }
    EventSink::deliver_all(target, channel, payloads);
  }
  // Public so that a test can hold it while reading events or batch_bytes as long as other threads
  // may still deliver.
  std::mutex mutex;
  std::vector<RecordedEvent> events;
  std::vector<size_t> batch_bytes;  // the payloads' length in each batch delivered
};

// show() and hide() change what visible() answers; the other requests are only logged. destroy()
// does not remove the label, so exists() stays true afterwards unless the test edits labels.
class FakeWindows : public WindowControl {
 public:
  bool exists(std::string_view label) const override {
    return labels.count(std::string(label)) > 0;
  }
  bool visible(std::string_view label) const override {
    return shown.count(std::string(label)) > 0;
  }
  void show(std::string_view label) override {
    log.push_back("show " + std::string(label));
    shown.insert(std::string(label));
  }
  void hide(std::string_view label) override {
    log.push_back("hide " + std::string(label));
    shown.erase(std::string(label));
  }
  void focus(std::string_view label) override { log.push_back("focus " + std::string(label)); }
  void centre(std::string_view label) override { log.push_back("centre " + std::string(label)); }
  void destroy(std::string_view label) override { log.push_back("destroy " + std::string(label)); }
  std::set<std::string> labels{"main", "quick"};
  std::set<std::string> shown;
  std::vector<std::string> log;
};

// Replies captured for assertions; answered from any thread.
class CapturedReply : public Responder {
 public:
  void resolve(Json value) override { set(true, std::move(value)); }
  void reject(Json error) override { set(false, std::move(error)); }
  bool wait(int timeout_ms = 5000) {
    std::unique_lock lock(mutex_);
    // The condition is tested before waiting, so a reply that came earlier is not missed. Returns
    // false when the time runs out without one.
    return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return done_; });
  }
  bool answered() {
    std::lock_guard lock(mutex_);
    return done_;
  }
  // Valid once wait() or answered() has returned true: both fields are set under the lock before
  // done_ and do not change again through a later reply.
  bool ok = false;
  Json value;

 private:
  void set(bool success, Json v) {
    std::lock_guard lock(mutex_);
    // The first answer wins; a second resolve or reject is dropped without a trace.
    if (done_) return;
    ok = success;
    value = std::move(v);
    done_ = true;
    cv_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
};

// The order of members matters: events uses main and sink, and app takes the addresses of the
// parts above it. Being last, app is also destroyed first, while its parts still exist.
struct FakeApp {
  AppContext context;
  ManualMainQueue main;
  Runtime runtime{4, 4};
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  EventBus events{main, sink};
  StateRegistry states;
  FileScope file_scope{""};
  FakeWindows windows;
  // Stays -1 until the App asks to exit, so a test can tell an exit with code 0 from none.
  int exit_code = -1;
  int quit_requests = 0;
  App app{App::Parts{&context, &main, &runtime, &events, &states, &file_scope, &windows,
                     std::filesystem::temp_directory_path(), [this](int code) { exit_code = code; },
                     [this]() { ++quit_requests; }}};
};

}  // namespace kavrin::testing
