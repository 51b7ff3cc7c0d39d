#pragma once

#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <type_traits>

#include "host/result.h"

namespace kavrin {

namespace http {
class Loop;
}

// Set once to ask a job to stop; long jobs check it (libcurl progress callbacks, loops).
class CancelFlag {
 public:
  void cancel() { cancelled_.store(true, std::memory_order_release); }
  bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> cancelled_{false};
};
using CancelFlagPtr = std::shared_ptr<CancelFlag>;

// Handle of a spawned task. Dropping it leaves the task running; abort() asks it to stop.
class TaskHandle {
 public:
  TaskHandle() = default;
  explicit TaskHandle(CancelFlagPtr flag) : flag_(std::move(flag)) {}
  void abort() const {
    if (flag_) flag_->cancel();
  }
  const CancelFlagPtr& flag() const { return flag_; }

 private:
  CancelFlagPtr flag_;
};

// The asynchronous runtime: a worker pool for tasks, a separate pool for blocking work
// (credential store, socket waits, transcription), steady timers on the worker pool, and the
// HTTP loop that carries every network transfer without holding a thread of either pool.
class Runtime {
 public:
  Runtime(unsigned workers, unsigned blocking_threads);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Runs fn on a worker thread. An exception escaping fn is caught and written to stderr.
  TaskHandle spawn(std::function<void(const CancelFlag&)> fn);
  // The same on the blocking pool, for a job that waits on the network the whole time: a
  // silent server then holds no worker that tasks need.
  TaskHandle spawn_blocking(std::function<void(const CancelFlag&)> fn);

  // Runs a blocking job on the blocking pool. A job that throws yields a Failure with the
  // exception's text instead of a value.
  template <class F>
  auto run_blocking(F fn) -> std::future<Result<std::invoke_result_t<F>>> {
    using T = std::invoke_result_t<F>;
    auto promise = std::make_shared<std::promise<Result<T>>>();
    auto future = promise->get_future();
    post_blocking([promise, fn = std::move(fn)]() mutable {
      try {
        promise->set_value(Result<T>(fn()));
      } catch (const std::exception& e) {
        promise->set_value(Result<T>(fail(std::string(e.what()))));
      } catch (...) {
        promise->set_value(Result<T>(fail(std::string("task panicked"))));
      }
    });
    return future;
  }

  // A timer on the worker pool, for idle time-outs and delayed work.
  std::unique_ptr<asio::steady_timer> make_timer();

  // The process's one HTTP transfer loop (host/http/loop.h).
  http::Loop& http() { return *http_; }

  // Cancels the running transfers, stops accepting work and joins the pools. Called once at
  // process end.
  void shutdown();

 private:
  void post_blocking(std::function<void()> fn);
  TaskHandle spawn_on(asio::thread_pool& pool, std::function<void(const CancelFlag&)> fn);

  asio::thread_pool workers_;
  asio::thread_pool blocking_;
  std::unique_ptr<http::Loop> http_;
};

}  // namespace kavrin
