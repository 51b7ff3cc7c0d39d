/*
 * Runs jobs on two thread pools and owns the HTTP loop beside them. Both spawn methods share one
 * wrapper that ties a job to a cancel flag, and the destructor goes through the same ordered
 * shutdown.
 */
#include "host/runtime.h"

#include <asio/post.hpp>
#include <cstdio>

#include "host/http/loop.h"

namespace kavrin {

Runtime::Runtime(unsigned workers, unsigned blocking_threads)
    : workers_(workers), blocking_(blocking_threads), http_(std::make_unique<http::Loop>()) {}

Runtime::~Runtime() {
  shutdown();
}

TaskHandle Runtime::spawn(std::function<void(const CancelFlag&)> fn) {
  return spawn_on(workers_, std::move(fn));
}

TaskHandle Runtime::spawn_blocking(std::function<void(const CancelFlag&)> fn) {
  return spawn_on(blocking_, std::move(fn));
}

TaskHandle Runtime::spawn_on(asio::thread_pool& pool, std::function<void(const CancelFlag&)> fn) {
  auto flag = std::make_shared<CancelFlag>();
  asio::post(pool, [flag, fn = std::move(fn)]() {
    // A task aborted while still queued is skipped; once running, it has to look at the flag
    // itself.
    if (flag->cancelled()) return;
    // An exception leaving a pool thread would end the process.
    try {
      fn(*flag);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "task failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "task failed\n");
    }
  });
  return TaskHandle(flag);
}

std::unique_ptr<asio::steady_timer> Runtime::make_timer() {
  return std::make_unique<asio::steady_timer>(workers_.get_executor());
}

void Runtime::post_blocking(std::function<void()> fn) {
  asio::post(blocking_, std::move(fn));
}

void Runtime::shutdown() {
  // First, so that the transfers' last callbacks may still hand work to the pools.
  http_->stop();
  // Both pools are told to stop before either is joined; join then waits for the jobs still
  // running.
  workers_.stop();
  blocking_.stop();
  workers_.join();
  blocking_.join();
}

}  // namespace kavrin
