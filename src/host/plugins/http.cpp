#include "host/plugins/http.h"

#include <curl/curl.h>

#include <map>
#include <mutex>

#include "host/app.h"
#include "host/http_scope.h"
#include "host/plugin_args.h"
#include "host/plugins/http_client.h"
#include "host/plugins/plugins.h"

namespace kavrin::plugins {
namespace {

// One request of the page, from fetch to the end of its body.
struct Fetch {
  std::mutex mutex;
  std::shared_ptr<HttpTransfer> transfer;
  bool sent = false;
  bool head_answered = false;
  bool finished = false;
  bool cancelled = false;
  std::string body;
  std::optional<Json> error;
  ResponderPtr send_reply;
  ResponderPtr body_reply;
};

// The open requests by rid; shared with the workers, which may outlive a call.
struct Fetches {
  std::mutex mutex;
  std::map<std::int64_t, std::shared_ptr<Fetch>> by_rid;
  std::int64_t next_rid = 1;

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
  if (!args.contains("rid") || !args["rid"].is_number_integer()) return fail("missing rid");
  return args["rid"].get<std::int64_t>();
}

class HttpPlugin : public Plugin {
 public:
  explicit HttpPlugin(HttpOptions options) : options_(std::move(options)) {
    auto cancelled = answered([this](App&, const Json& args) { return cancel(args); });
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
    const Json& config = args.contains("clientConfig") ? args["clientConfig"] : Json();
    if (!config.is_object() || !config.contains("url") || !config["url"].is_string()) {
      return fail("missing clientConfig.url");
    }
    HttpRequest request;
    request.url = config["url"].get<std::string>();
    if (!http_scope_allows(app.context().http_allow, request.url)) {
      return fail("url not allowed on the configured scope: " + request.url);
    }
    if (config.contains("method") && config["method"].is_string()) {
      request.method = config["method"].get<std::string>();
    }
    for (char& c : request.method)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!valid_header(request.method, "")) return fail("invalid method");
    if (config.contains("headers") && !config["headers"].is_null()) {
      if (!config["headers"].is_array()) return fail("headers must be a list of pairs");
      for (const auto& pair : config["headers"]) {
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
          return fail("headers must be a list of pairs");
        }
        std::string name = pair[0].get<std::string>(), value = pair[1].get<std::string>();
        if (!valid_header(name, value)) return fail("invalid header: " + name);
        request.headers.emplace_back(std::move(name), std::move(value));
      }
    }
    if (config.contains("data") && config["data"].is_string()) {
      request.body = config["data"].get<std::string>();
    }
    if (config.contains("connectTimeout") && config["connectTimeout"].is_number()) {
      double ms = config["connectTimeout"].get<double>();
      if (ms > 0) request.connect_timeout = std::chrono::milliseconds(static_cast<long long>(ms));
    }
    request.idle_timeout = options_.idle_timeout;
    request.ca_bundle = options_.ca_bundle;
    auto fetch = std::make_shared<Fetch>();
    fetch->transfer = std::make_shared<HttpTransfer>(std::move(request));
    std::lock_guard lock(fetches_->mutex);
    std::int64_t rid = fetches_->next_rid++;
    fetches_->by_rid.emplace(rid, fetch);
    return Json(rid);
  }

  void send(App& app, const Json& args, const ResponderPtr& reply) {
    auto rid = rid_arg(args);
    if (!rid.ok()) return reply->reject(rid.error());
    auto fetch = fetches_->find(*rid);
    if (!fetch) return reply->reject("unknown request resource");
    {
      std::lock_guard lock(fetch->mutex);
      if (fetch->sent) return reply->reject("request already sent");
      fetch->sent = true;
      fetch->send_reply = reply;
    }
    const AppContext* context = &app.context();
    std::int64_t id = *rid;
    auto fetches = fetches_;
    app.runtime().spawn_blocking([fetch, fetches, context, id](const CancelFlag&) {
      HttpHandlers handlers;
      handlers.allow = [context](const std::string& url) -> Status {
        if (http_scope_allows(context->http_allow, url)) return ok_status();
        return fail("url not allowed on the configured scope: " + url);
      };
      handlers.on_head = [fetch, id](const HttpHead& head) {
        Json headers = Json::array();
        for (const auto& [name, value] : head.headers)
          headers.push_back(Json::array({name, value}));
        std::lock_guard lock(fetch->mutex);
        fetch->head_answered = true;
        if (fetch->cancelled) return;
        fetch->send_reply->resolve(Json{{"status", head.status},
                                        {"statusText", head.status_text},
                                        {"url", head.url},
                                        {"headers", headers},
                                        {"rid", id}});
      };
      handlers.on_body = [fetch](const char* data, size_t size) {
        std::lock_guard lock(fetch->mutex);
        if (fetch->cancelled) return false;
        fetch->body.append(data, size);
        return true;
      };
      Status result = fetch->transfer->run(handlers);
      std::lock_guard lock(fetch->mutex);
      fetch->finished = true;
      if (fetch->cancelled) return;
      if (!result.ok()) {
        fetch->error = result.error();
        if (!fetch->head_answered) {
          fetch->send_reply->reject(result.error());
          fetches->remove(id);
          return;
        }
      }
      if (fetch->body_reply) {
        answer_body(*fetch);
        fetches->remove(id);
      }
    });
  }

  // Called with fetch.mutex held, once the transfer has ended.
  static void answer_body(Fetch& fetch) {
    if (fetch.error) return fetch.body_reply->reject(*fetch.error);
    fetch.body_reply->resolve(Json(std::move(fetch.body)));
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
    if (fetch->finished) {
      answer_body(*fetch);
      fetches_->remove(*rid);
    }
  }

  // Ends a request at once: pending answers are rejected now, the worker is woken and
  // drops whatever arrives later.
  Result<Json> cancel(const Json& args) {
    auto rid = rid_arg(args);
    if (!rid.ok()) return rid.failure();
    auto fetch = fetches_->find(*rid);
    if (!fetch) return Json(nullptr);
    {
      std::lock_guard lock(fetch->mutex);
      fetch->cancelled = true;
      if (fetch->send_reply) fetch->send_reply->reject("cancelled");
      if (fetch->body_reply) fetch->body_reply->reject("cancelled");
    }
    fetch->transfer->cancel();
    fetches_->remove(*rid);
    return Json(nullptr);
  }

  HttpOptions options_;
  OperationTable operations_;
  std::shared_ptr<Fetches> fetches_ = std::make_shared<Fetches>();
};

}  // namespace

std::unique_ptr<Plugin> make_http_plugin(HttpOptions options) {
  return std::make_unique<HttpPlugin>(std::move(options));
}

std::unique_ptr<Plugin> make_http_plugin() {
  HttpOptions options;
  options.ca_bundle = test_ca_bundle();
  return make_http_plugin(std::move(options));
}

}  // namespace kavrin::plugins
