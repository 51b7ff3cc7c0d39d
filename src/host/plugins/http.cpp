/*
 * Carries the page's HTTP fetches through separate calls joined by a rid: one checks the options
 * and stores the request, the next starts the transfer and is answered with the response head, the
 * last is answered with the whole body. The state between those calls sits in a Fetch, which the
 * operations and the receiver fed by the transfer change under its mutex. Whichever comes second,
 * the end of the transfer or the read of the body, gives the body answer and drops the entry.
 * Cancelling works at each stage and makes the receiver ignore what follows.
 */
#include "host/plugins/http.h"

#include <map>
#include <mutex>

#include "host/app.h"
#include "host/http/loop.h"
#include "host/http_scope.h"
#include "host/plugin_args.h"
#include "host/plugins/plugins.h"

namespace kavrin::plugins {
namespace {

// One request of the page, from fetch to the end of its body.
struct Fetch {
  // Guards the fields below except cancellation, whose pointer stays the same from construction
  // on.
  std::mutex mutex;
  std::optional<http::Request> request;  // until it is sent
  // Made with the fetch and not at sending, so a request that was never sent can be cancelled too.
  std::shared_ptr<http::Cancellation> cancellation = std::make_shared<http::Cancellation>();
  bool head_answered = false;
  bool finished = false;
  bool cancelled = false;
  std::string body;
  // Kept when the transfer fails after the head, so that a later read of the body is rejected with
  // the reason.
  std::optional<Json> error;
  ResponderPtr send_reply;
  ResponderPtr body_reply;
};

// The open requests by rid; shared with the transfers, which may outlive a call.
struct Fetches {
  // Taken last: on_end and read_body call remove() while holding a fetch's mutex, so locking a
  // fetch while holding this one could deadlock.
  std::mutex mutex;
  std::map<std::int64_t, std::shared_ptr<Fetch>> by_rid;
  std::int64_t next_rid = 1;

  // Returns a shared copy with the map's lock already released; the fetch stays alive even if
  // another thread removes its rid meanwhile.
  std::shared_ptr<Fetch> find(std::int64_t rid) {
    std::lock_guard lock(mutex);
    auto it = by_rid.find(rid);
    return it == by_rid.end() ? nullptr : it->second;
  }
  void remove(std::int64_t rid) {
    std::lock_guard lock(mutex);
    by_rid.erase(rid);
  }
};

Result<std::int64_t> rid_arg(const Json& args) {
  // A rid such as 1.0 or "1" is refused, only a JSON integer passes.
  if (!args.contains("rid") || !args["rid"].is_number_integer()) return fail("missing rid");
  return args["rid"].get<std::int64_t>();
}

// Called with fetch.mutex held, once the transfer has ended.
void answer_body(Fetch& fetch) {
  // An error wins over a partial body. On success the body is moved out, so this may run just once
  // per fetch.
  if (fetch.error) return fetch.body_reply->reject(*fetch.error);
  fetch.body_reply->resolve(Json(std::move(fetch.body)));
}

// Hands the response of one fetch to its replies as it arrives.
class FetchReceiver : public http::Receiver {
 public:
  FetchReceiver(std::shared_ptr<Fetch> fetch, std::shared_ptr<Fetches> fetches, std::int64_t rid)
      : fetch_(std::move(fetch)), fetches_(std::move(fetches)), rid_(rid) {}

  void on_head(const http::Head& head, http::BodyReading&) override {
    // A list of pairs keeps repeated names apart, which a JSON object could not.
    Json headers = Json::array();
    for (const auto& [name, value] : head.headers) headers.push_back(Json::array({name, value}));
    std::lock_guard lock(fetch_->mutex);
    fetch_->head_answered = true;
    if (fetch_->cancelled) return;
    // The page gets back the same rid it sent with; it now names the body to read.
    fetch_->send_reply->resolve(Json{{"status", head.status},
                                     {"statusText", head.status_text},
                                     {"url", head.url},
                                     {"headers", headers},
                                     {"rid", rid_}});
  }

  bool on_body(std::string_view piece) override {
    std::lock_guard lock(fetch_->mutex);
    if (fetch_->cancelled) return false;
    // The body is gathered whole, as fetch_read_body answers with a single string.
    fetch_->body.append(piece);
    return true;
  }

  void on_end(const http::Outcome& outcome) override {
    std::lock_guard lock(fetch_->mutex);
    Fetch& fetch = *fetch_;
    fetch.finished = true;
    if (fetch.cancelled) return;
    if (!outcome.complete()) {
      fetch.error = http::failure_text(outcome);
      std::string().swap(fetch.body);  // what came so far is given back at once
      // Without a head the page has no body to ask for, so the entry can go now. After a head it
      // stays, and read_body hands out the error.
      if (!fetch.head_answered) {
        fetch.send_reply->reject(*fetch.error);
        fetches_->remove(rid_);
        return;
      }
    }
    // If no read is waiting, the finished fetch stays in the map for the read_body call still to
    // come.
    if (fetch.body_reply) {
      answer_body(fetch);
      fetches_->remove(rid_);
    }
  }

 private:
  std::shared_ptr<Fetch> fetch_;
  std::shared_ptr<Fetches> fetches_;
  std::int64_t rid_;
};

class HttpPlugin : public Plugin {
 public:
  explicit HttpPlugin(HttpOptions options) : options_(std::move(options)) {
    auto cancelled = answered([this](App&, const Json& args) { return cancel(args); });
    // Handlers wrapped in answered() return their result; fetch_send and fetch_read_body take the
    // reply itself, because the transfer may answer it long after the call returned.
    operations_
        .add("fetch", answered([this](App& app, const Json& args) { return prepare(app, args); }))
        .add("fetch_send",
             [this](App& app, Invocation& call) { send(app, object_args(call), call.reply); })
        .add("fetch_read_body",
             [this](App&, Invocation& call) { read_body(object_args(call), call.reply); })
        .add("fetch_cancel", cancelled)
        .add("fetch_cancel_body", cancelled);
  }
  std::string_view name() const override { return "http"; }
  const OperationTable& operations() const override { return operations_; }

 private:
  Result<Json> prepare(App& app, const Json& args) {
    // The conditional yields a temporary, which the reference keeps alive until the end of the
    // function. A missing clientConfig becomes null and fails the object check.
    const Json& config = args.contains("clientConfig") ? args["clientConfig"] : Json();
    if (!config.is_object() || !config.contains("url") || !config["url"].is_string()) {
      return fail("missing clientConfig.url");
    }
    http::Request request;
    request.url = config["url"].get<std::string>();
    if (!http_scope_allows(app.context().http_allow, request.url)) {
      return fail("url not allowed on the configured scope: " + request.url);
    }
    if (config.contains("method") && config["method"].is_string()) {
      request.method = config["method"].get<std::string>();
    }
    // Done before the request is checked, so "post" is judged and sent as "POST".
    for (char& c : request.method)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (config.contains("headers") && !config["headers"].is_null()) {
      if (!config["headers"].is_array()) return fail("headers must be a list of pairs");
      for (const auto& pair : config["headers"]) {
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
          return fail("headers must be a list of pairs");
        }
        request.headers.push_back({pair[0].get<std::string>(), pair[1].get<std::string>()});
      }
    }
    if (std::string problem = http::request_problem(request); !problem.empty()) {
      return fail(problem);
    }
    if (config.contains("data") && config["data"].is_string()) {
      request.body = config["data"].get<std::string>();
    }
    if (config.contains("connectTimeout") && config["connectTimeout"].is_number()) {
      double ms = config["connectTimeout"].get<double>();
      // Zero and negative values leave the default in place; fractions are cut off, so 1500.9
      // becomes 1500 ms.
      if (ms > 0) request.connect_timeout = std::chrono::milliseconds(static_cast<long long>(ms));
    }
    // Every hop is checked against the allow-list, and the policy is the host's: nothing of
    // the page's configuration raises a limit.
    const AppContext* context = &app.context();
    // The check holds a pointer to the context, not a copy, so the context must outlive the
    // transfer.
    request.allow_url = [context](const std::string& url) -> Status {
      if (http_scope_allows(context->http_allow, url)) return ok_status();
      return fail("url not allowed on the configured scope: " + url);
    };
    request.max_redirects = 10;
    request.idle_timeout = options_.idle_timeout;
    // 64 << 20 is 67,108,864 bytes, or 64 MiB.
    request.body_limit = kPageFetchLimit;
    request.ca_file = options_.ca_bundle;
    auto fetch = std::make_shared<Fetch>();
    fetch->request = std::move(request);
    std::lock_guard lock(fetches_->mutex);
    // Rids count up from 1 and are not reused, so a stale rid finds nothing instead of somebody
    // else's fetch.
    std::int64_t rid = fetches_->next_rid++;
    fetches_->by_rid.emplace(rid, fetch);
    return Json(rid);
  }

  void send(App& app, const Json& args, const ResponderPtr& reply) {
    auto rid = rid_arg(args);
    if (!rid.ok()) return reply->reject(rid.error());
    auto fetch = fetches_->find(*rid);
    if (!fetch) return reply->reject("unknown request resource");
    http::Request request;
    {
      std::lock_guard lock(fetch->mutex);
      // Taking the request out under the lock makes the first send win; a second one finds it
      // empty. The reply is stored before the start because the receiver needs it from its first
      // callback.
      if (!fetch->request) return reply->reject("request already sent");
      request = std::move(*fetch->request);
      fetch->request.reset();
      fetch->send_reply = reply;
    }
    // Started with the mutex released, since each callback of the receiver locks it.
    app.runtime().http().start(std::move(request),
                               std::make_shared<FetchReceiver>(fetch, fetches_, *rid),
                               fetch->cancellation);
  }

  void read_body(const Json& args, const ResponderPtr& reply) {
    auto rid = rid_arg(args);
    if (!rid.ok()) return reply->reject(rid.error());
    auto fetch = fetches_->find(*rid);
    if (!fetch) return reply->reject("unknown response resource");
    std::lock_guard lock(fetch->mutex);
    if (!fetch->head_answered) return reply->reject("response not received yet");
    if (fetch->body_reply) return reply->reject("body already being read");
    fetch->body_reply = reply;
    // The mutex settles the race with on_end: either the transfer has ended and the answer is
    // given here, or on_end finds body_reply set and gives it.
    if (fetch->finished) {
      answer_body(*fetch);
      fetches_->remove(*rid);
    }
  }

  // Ends a request at once: pending answers are rejected now, the transfer is stopped and
  // drops whatever arrives later.
  Result<Json> cancel(const Json& args) {
    auto rid = rid_arg(args);
    if (!rid.ok()) return rid.failure();
    auto fetch = fetches_->find(*rid);
    // An unknown rid counts as done, so cancelling twice or after the end does no harm.
    if (!fetch) return Json(nullptr);
    {
      std::lock_guard lock(fetch->mutex);
      fetch->cancelled = true;
      if (fetch->send_reply) fetch->send_reply->reject("cancelled");
      if (fetch->body_reply) fetch->body_reply->reject("cancelled");
      std::string().swap(fetch->body);
    }
    // Called after the mutex is released, because the receiver's callbacks take it and std::mutex
    // is not recursive. The flag is already set, so a late callback does nothing.
    fetch->cancellation->cancel();
    fetches_->remove(*rid);
    return Json(nullptr);
  }

  HttpOptions options_;
  OperationTable operations_;
  // Each receiver holds a reference too, so a late on_end can still call remove() after the plugin
  // is gone.
  std::shared_ptr<Fetches> fetches_ = std::make_shared<Fetches>();
};

}  // namespace

std::unique_ptr<Plugin> make_http_plugin(HttpOptions options) {
  return std::make_unique<HttpPlugin>(std::move(options));
}

std::unique_ptr<Plugin> make_http_plugin() {
  HttpOptions options;
  options.ca_bundle = http::test_ca_file();
  return make_http_plugin(std::move(options));
}

}  // namespace kavrin::plugins
