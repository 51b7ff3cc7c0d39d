#include "host/responder.h"

#include "host/text.h"

namespace kavrin {

QueuedResponder::QueuedResponder(MainQueue& main, Send send, std::function<void()> release)
    : main_(main), send_(std::move(send)), release_(std::move(release)) {}

QueuedResponder::~QueuedResponder() {
  // Queued after any answer, so the reply object outlives the send.
  if (release_) main_.post(std::move(release_));
}

void QueuedResponder::resolve(Json value) {
  answer("ok", std::move(value));
}

void QueuedResponder::reject(Json error) {
  answer("err", std::move(error));
}

void QueuedResponder::resolve_text(std::string json_text) {
  if (answered_.exchange(true)) return;
  // Built in one place: a large value is copied once.
  std::string reply;
  reserve_text(reply, json_text.size() + 7);
  reply += "{\"ok\":";
  reply += json_text;
  reply += '}';
  send(std::move(reply));
}

void QueuedResponder::answer(const char* key, Json value) {
  if (answered_.exchange(true)) return;
  Json reply = Json::object();
  reply[key] = std::move(value);
  send(dump_json(reply));
}

void QueuedResponder::send(std::string reply_json) {
  main_.post([send = send_, text = std::move(reply_json)]() mutable { send(std::move(text)); });
}

}  // namespace kavrin
