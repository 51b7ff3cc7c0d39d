/*
 * Lets other threads hand functions to the GLib main loop: post appends to a queue under a mutex
 * and keeps at most one idle source pending, and drain, called by that source, takes the whole
 * queue and runs it.
 */
#include "host/main_queue_glib.h"

#include <glib.h>

namespace kavrin {

GlibMainQueue::GlibMainQueue() : main_thread_(std::this_thread::get_id()) {}

GlibMainQueue::~GlibMainQueue() {
  std::lock_guard lock(mutex_);
  if (source_) g_source_remove(source_);
}

void GlibMainQueue::post(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(fn));
  if (!source_) source_ = g_idle_add_full(G_PRIORITY_DEFAULT, &GlibMainQueue::drain, this, nullptr);
}

bool GlibMainQueue::on_main_thread() const {
  return std::this_thread::get_id() == main_thread_;
}

int GlibMainQueue::drain(void* self) {
  auto* queue = static_cast<GlibMainQueue*>(self);
  std::deque<std::function<void()>> batch;
  {
    // The lock ends before the batch runs, since a function in it may call post, which takes the
    // same mutex.
    std::lock_guard lock(queue->mutex_);
    batch.swap(queue->queue_);
    queue->source_ = 0;
  }
  // Functions posted while this batch runs go to a new source that runs after it.
  for (auto& fn : batch) fn();
  return G_SOURCE_REMOVE;
}

}  // namespace kavrin
