#include "host/gtk/page_channel.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <random>

#include "host/assets.h"
#include "host/responder.h"
#include "host/text.h"

namespace kavrin {
namespace {

// The longest reply the channel carries as a string; the page fetches a longer one from
// kReplyPath followed by the reply's token (web/bridge/ipc.ts describes the exchange).
constexpr size_t kLongReplyBytes = 512 * 1024;
constexpr std::string_view kReplyPath = "/.reply/";
// Where the page sends a long message's text, in pieces: kMessagePath followed by its id.
constexpr std::string_view kMessagePath = "/.message/";
// The most room reserved ahead for one long message's text.
constexpr unsigned long long kLongestReserve = 1ull << 30;

// A token no other page can guess: 128 random bits as hex.
std::string reply_token() {
  std::random_device random;
  std::string token;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
    token += part;
  }
  return token;
}

void finish(WebKitURISchemeRequest* request, int status, const char* type, GBytes* body) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

struct TextMessage {
  std::string_view cmd, args;
};

// The parts of a message as the page's JSON.stringify writes it, {"cmd":"<name>","args":...},
// found without reading the arguments; nothing for any other form. The arguments are checked
// by the operation that reads them.
std::optional<TextMessage> split_text_message(std::string_view text) {
  constexpr std::string_view kHead = "{\"cmd\":\"", kArgs = "\",\"args\":";
  if (text.substr(0, kHead.size()) != kHead || text.size() < kHead.size() + kArgs.size() + 1 ||
      text.back() != '}') {
    return std::nullopt;
  }
  size_t end = text.find_first_of("\"\\", kHead.size());
  if (end == std::string_view::npos || text.substr(end, kArgs.size()) != kArgs) return std::nullopt;
  size_t args = end + kArgs.size();
  return TextMessage{text.substr(kHead.size(), end - kHead.size()),
                     text.substr(args, text.size() - 1 - args)};
}

}  // namespace

PageChannel::PageChannel(const AppContext& context, MainQueue& main, ListenerRegistry& listeners,
                         WebWindows& windows)
    : context_(context), main_(main), listeners_(listeners), windows_(windows) {}

namespace {

// The repeated keys inside the message's arguments, from the arguments' own root.
std::vector<Json::json_pointer> repeated_in_args(const std::vector<Json::json_pointer>& all) {
  std::vector<Json::json_pointer> inside;
  for (const auto& pointer : all) {
    std::string text = pointer.to_string();
    if (text.starts_with("/args/")) inside.emplace_back(text.substr(5));
  }
  return inside;
}

}  // namespace

void PageChannel::receive(Router& router, const std::string& label, WebKitWebView* view,
                          JSCValue* value, WebKitScriptMessageReply* reply) {
  JSCContext* js = jsc_value_get_context(value);
  // Objects lose their key order on the way between the page's process and ours, so the
  // page sends its message as JSON text and gets its reply the same way; an object message
  // gets an object reply.
  bool as_text = jsc_value_is_string(value);
  std::string text;
  if (char* raw = as_text ? jsc_value_to_string(value) : jsc_value_to_json(value, 0)) {
    text = raw;
    g_free(raw);
  }
  if (as_text && !text.empty() && text[0] != '{') {
    std::optional<std::string> whole = complete(label, std::move(text), js, reply);
    if (!whole) return;
    text = std::move(*whole);
  }

  g_object_ref(js);
  webkit_script_message_reply_ref(reply);
  auto responder = std::make_shared<QueuedResponder>(
      main_,
      [this, reply, js, as_text, label](std::string answer_text) {
        JSCValue* answer = nullptr;
        if (as_text && answer_text.size() > kLongReplyBytes) {
          // Too long for one reply: the page fetches it through the scheme, which carries
          // bytes as they are, where a string costs the main thread work per character.
          std::string token = reply_token();
          held_[token] = HeldReply{label, std::move(answer_text)};
          answer = jsc_value_new_string(js, ("~" + token).c_str());
        } else {
          answer = as_text ? jsc_value_new_string(js, answer_text.c_str())
                           : jsc_value_new_from_json(js, answer_text.c_str());
        }
        webkit_script_message_reply_return_value(reply, answer);
        g_object_unref(answer);
      },
      [reply, js]() {
        webkit_script_message_reply_unref(reply);
        g_object_unref(js);
      });

  const char* uri = webkit_web_view_get_uri(view);
  bool trusted = trusted_caller(context_, label, uri ? uri : "");
  if (auto split = as_text ? split_text_message(text) : std::nullopt;
      split && router.takes_text(split->cmd)) {
    std::string cmd(split->cmd);
    size_t begin = split->args.data() - text.data(), length = split->args.size();
    router.route(
        Invocation{std::move(cmd), JsonText{std::move(text), begin, length}, label, responder},
        trusted);
    return;
  }
  std::vector<Json::json_pointer> repeated;
  Json message = !text.empty() ? parse_page_json(text, &repeated) : Json();
  text.clear();
  if (!message.is_object() || !message["cmd"].is_string()) {
    responder->reject(invalid_message_error());
    return;
  }
  Payload payload = Json::object();
  if (message.contains("args")) {
    Json& args = message["args"];
    if (args.is_object() && args.size() == 1 && args.contains("$bytes") &&
        args["$bytes"].is_string()) {
      gsize size = 0;
      guchar* bytes = g_base64_decode(args["$bytes"].get_ref<const std::string&>().c_str(), &size);
      payload = Bytes(bytes, bytes + size);
      g_free(bytes);
    } else if (!args.is_null()) {
      payload = std::move(args);
    }
  }
  router.route(Invocation{message["cmd"].get<std::string>(), std::move(payload), label, responder,
                          repeated_in_args(repeated)},
               trusted);
}

void PageChannel::run_in_page(WebKitWebView* view, const std::string& body,
                              std::function<void(Result<Json>)> done) {
  auto* held = new std::function<void(Result<Json>)>(std::move(done));
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(Result<Json>)>> done(
            static_cast<std::function<void(Result<Json>)>*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        if (!value) {
          (*done)(fail(error ? error->message : "evaluation failed"));
          if (error) g_error_free(error);
          return;
        }
        char* text = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
        Json answer = text ? parse_page_json(text) : Json();
        g_free(text);
        g_object_unref(value);
        (*done)(std::move(answer));
      },
      held);
}

std::optional<std::string> PageChannel::complete(const std::string& label, std::string text,
                                                 JSCContext* js, WebKitScriptMessageReply* reply) {
  size_t colon = text.find(':');
  if (text[0] != '=' || colon == std::string::npos) {
    return text;  // not a last piece: refused as any malformed message
  }
  auto it = incoming_.find(label + "/" + text.substr(1, colon - 1));
  if (it == incoming_.end()) {
    JSCValue* value = jsc_value_new_string(js, "");
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    return std::nullopt;
  }
  std::string whole = std::move(it->second);
  incoming_.erase(it);
  whole.append(text, colon + 1);
  return whole;
}

std::string PageChannel::asking_window(WebKitURISchemeRequest* request) const {
  WebKitWebView* asking = webkit_uri_scheme_request_get_web_view(request);
  // A frame of another origin inside the page could ask too, but not as a document of the
  // embedded origin (the browser sets the referrer).
  const char* referrer =
      soup_message_headers_get_one(webkit_uri_scheme_request_get_http_headers(request), "Referer");
  if (!asking || !referrer || !is_embedded_origin(referrer)) return "";
  const char* page = webkit_web_view_get_uri(asking);
  for (const auto& label : windows_.labels()) {
    if (windows_.view(label) == asking) {
      return trusted_caller(context_, label, page ? page : "") ? label : "";
    }
  }
  return "";
}

bool PageChannel::serve(WebKitURISchemeRequest* request) {
  std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  if (!uri.starts_with(kOrigin)) return false;
  std::string_view path = uri.substr(kOrigin.size());
  bool reply = path.starts_with(kReplyPath), message = path.starts_with(kMessagePath);
  if (!reply && !message) return false;
  std::string_view rest = path.substr(reply ? kReplyPath.size() : kMessagePath.size());
  std::string id(rest.substr(0, rest.find('?')));
  // Only a window whose page shows the embedded origin is served, and only with its own.
  std::string label = asking_window(request);
  auto held = reply ? held_.find(id) : held_.end();
  if (held != held_.end() && held->second.label == label) {
    auto* text = new std::string(std::move(held->second.text));
    held_.erase(held);
    GBytes* body = g_bytes_new_with_free_func(
        text->data(), text->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
        text);
    finish(request, 200, "application/json; charset=utf-8", body);
    g_bytes_unref(body);
    return true;
  }
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (message && !label.empty() && method && std::string_view(method) == "POST") {
    // A piece of a long message's text, which its script message "=id:" then completes. The
    // first one starts the text anew and tells its whole length in UTF-16 code units: room
    // for it is reserved, untouched until written, so that the text is never moved to a
    // larger place at once.
    std::string key = label + "/" + id;
    size_t query = rest.find('?');
    if (query != std::string_view::npos) {
      unsigned long long units = 0;
      std::string_view digits = rest.substr(query + 1);
      std::from_chars(digits.data(), digits.data() + digits.size(), units);
      std::string& text = incoming_[key];
      text = std::string();
      try {
        reserve_text(text, std::min<unsigned long long>(units * 3, kLongestReserve));
      } catch (const std::bad_alloc&) {
        // It grows as it comes.
      }
    }
    receive_body(request, std::move(key));
    return true;
  }
  GBytes* body = g_bytes_new_static("not found", 9);
  finish(request, 404, "text/plain; charset=utf-8", body);
  g_bytes_unref(body);
  return true;
}

namespace {

// A message's text read from a request's body a piece at a time, so that the main thread
// never copies a whole body at once; done gets nothing when the body could not be read.
struct BodyRead {
  std::function<void(std::optional<std::string>)> done;
  WebKitURISchemeRequest* request;
  GInputStream* stream;
  std::string text;
};

constexpr gsize kBodyPieceBytes = 1024 * 1024;

void read_body_piece(BodyRead* read) {
  g_input_stream_read_bytes_async(
      read->stream, kBodyPieceBytes, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* read = static_cast<BodyRead*>(data);
        GError* error = nullptr;
        GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
        gsize size = bytes ? g_bytes_get_size(bytes) : 0;
        if (size > 0) {
          read->text.append(static_cast<const char*>(g_bytes_get_data(bytes, nullptr)), size);
          g_bytes_unref(bytes);
          return read_body_piece(read);
        }
        if (bytes) g_bytes_unref(bytes);
        GBytes* empty = g_bytes_new_static("", 0);
        finish(read->request, error ? 500 : 200, "text/plain; charset=utf-8", empty);
        g_bytes_unref(empty);
        if (error) {
          g_error_free(error);
          read->done(std::nullopt);
        } else {
          read->done(std::move(read->text));
        }
        g_object_unref(read->stream);
        g_object_unref(read->request);
        delete read;
      },
      read);
}

}  // namespace

void PageChannel::receive_body(WebKitURISchemeRequest* request, std::string key) {
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (!stream) {
    incoming_[key];
    GBytes* empty = g_bytes_new_static("", 0);
    finish(request, 200, "text/plain; charset=utf-8", empty);
    g_bytes_unref(empty);
    return;
  }
  // A message whose text is cut short is dropped, so that its last piece finds nothing.
  auto done = [this, key](std::optional<std::string> text) {
    if (text) {
      incoming_[key] += *text;
    } else {
      incoming_.erase(key);
    }
  };
  auto* read =
      new BodyRead{std::move(done), WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), stream, {}};
  read_body_piece(read);
}

void PageChannel::page_started(const std::string& label) {
  std::erase_if(held_, [&](const auto& entry) { return entry.second.label == label; });
  std::erase_if(incoming_, [&](const auto& entry) { return entry.first.starts_with(label + "/"); });
}

void PageChannel::deliver(std::string_view target, std::string_view channel,
                          std::string_view payload_json) {
  evaluate_for_listeners(target, channel, [&] { return event_script(channel, payload_json); });
}

void PageChannel::deliver_all(std::string_view target, std::string_view channel,
                              const std::vector<std::string>& payloads_json) {
  // One evaluation for the lot: each event's listeners still run in their own call.
  evaluate_for_listeners(target, channel,
                         [&] { return event_batch_script(channel, payloads_json); });
}

template <class BuildScript>
void PageChannel::evaluate_for_listeners(std::string_view target, std::string_view channel,
                                         BuildScript build) {
  std::string script;
  for (const auto& label : listeners_.windows_for(target, channel)) {
    WebKitWebView* view = windows_.view(label);
    if (!view) continue;
    if (script.empty()) script = build();
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }
}

}  // namespace kavrin
