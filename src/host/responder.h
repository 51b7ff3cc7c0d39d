#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "host/invocation.h"
#include "host/main_queue.h"

namespace kavrin {

// A Responder whose answer travels to the main thread through the main FIFO. send runs there
// with the reply text ({"ok": value} or {"err": error}); release runs there after the last use.
// resolve and reject may be called from any thread; only the first answer counts.
class QueuedResponder : public Responder {
 public:
  using Send = std::function<void(std::string reply_json)>;
  QueuedResponder(MainQueue& main, Send send, std::function<void()> release = {});
  ~QueuedResponder() override;

  void resolve(Json value) override;
  void reject(Json error) override;
  void resolve_text(std::string json_text) override;

 private:
  void answer(const char* key, Json value);
  void send(std::string reply_json);

  MainQueue& main_;
  Send send_;
  std::function<void()> release_;
  std::atomic<bool> answered_{false};
};

}  // namespace kavrin
