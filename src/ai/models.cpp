/*
 * Fetches a provider's model ids and answers with a sorted JSON array. list_models checks the
 * address and starts a GET on the runtime's HTTP loop; the receiver gathers the body there, and a
 * worker then decodes, parses and filters it. The done callback gets either the list or a
 * CommandError, and which thread it runs on depends on where the request ended.
 */
#include "ai/models.h"

#include <algorithm>

#include "ai/text.h"

namespace kavrin::ai {
namespace {

// The ids of a 2xx answer's JSON text, filtered, sorted and without duplicates.
Result<Json> read_model_list(const std::string& text, ApiStyle style) {
  Json parsed = parse_json(text);
  if (parsed.is_discarded())
    return CommandError{kind::kBadResponse, kUnreadableModelList}.failure();
  std::vector<std::string> ids;
  // JSON of another shape, such as an object without a data array, gives an empty list and no
  // error; items without a string id are skipped.
  if (parsed.is_object()) {
    auto data = parsed.find("data");
    if (data != parsed.end() && data->is_array()) {
      for (const auto& item : *data) {
        if (!item.is_object()) continue;
        auto id = item.find("id");
        if (id == item.end() || !id->is_string()) continue;
        const auto& text_id = id->get_ref<const std::string&>();
        if (style == ApiStyle::OpenAi && !is_chat_model(text_id)) continue;
        ids.push_back(text_id);
      }
    }
  }
  // std::string compares as unsigned bytes through char_traits, so this is UTF-8 byte order.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return Json(ids);
}

// Reads the whole answer, then hands it to a worker: the loop only moves bytes.
class ModelListReceiver : public http::Receiver {
 public:
  ModelListReceiver(Runtime& runtime, ApiStyle style, std::function<void(Result<Json>)> done)
      : runtime_(runtime), style_(style), done_(std::move(done)) {}

  void on_head(const http::Head& head, http::BodyReading&) override {
    status_ = head.status;
    content_type_ = head.header("Content-Type").value_or("");
  }
  bool on_body(std::string_view piece) override {
    body_.append(piece);
    return true;
  }
  void on_end(const http::Outcome& outcome) override {
    // Tested before the general failure, which would report the client's text in place of the size
    // message. The swap releases the memory at once, which clear() need not do.
    if (outcome.cause == http::Cause::TooLarge) {
      std::string().swap(body_);
      return done_(CommandError{kind::kBadResponse, kModelListTooLarge}.failure());
    }
    if (!outcome.complete()) return done_(classify_transport_error(outcome).failure());
    // The task owns all it needs by copy or move, so it does not depend on the receiver still
    // existing. body_ and done_ are spent afterwards.
    runtime_.spawn([status = status_, body = std::move(body_), type = content_type_, style = style_,
                    done = std::move(done_)](const CancelFlag&) {
      std::string text = decode_body(body, type);
      if (status < 200 || status > 299) {
        return done(classify_http_error(static_cast<std::uint16_t>(status), text).failure());
      }
      done(read_model_list(text, style));
    });
  }

 private:
  Runtime& runtime_;
  ApiStyle style_;
  std::function<void(Result<Json>)> done_;
  long status_ = 0;
  std::string content_type_;
  std::string body_;
};

}  // namespace

bool is_chat_model(std::string_view id) {
  // A plain, case-sensitive substring test: "my-image-model" is refused, "My-Image-Model" passes.
  for (std::string_view word :
       {"embedding", "whisper", "tts", "dall-e", "moderation", "image", "audio", "realtime",
        "transcribe", "davinci", "babbage", "search"}) {
    if (id.find(word) != std::string_view::npos) return false;
  }
  return true;
}

void list_models(Runtime& runtime, const std::string& base_url,
                 const std::optional<std::string>& key, ApiStyle style,
                 std::function<void(Result<Json>)> done, ModelListOptions options) {
  auto base = normalize_base_url(base_url);
  // For a bad address done runs before list_models returns, so a caller must be ready for its
  // callback at the time of the call.
  if (!base) return done(base.failure());
  std::string url = *base + (style == ApiStyle::Anthropic ? "/models?limit=1000" : "/models");
  http::Request request = open_ai_request("GET", url);
  request.total_timeout = std::chrono::milliseconds(options.total_timeout_ms);
  // Replaces the 5 s that open_ai_request has set.
  request.connect_timeout = std::chrono::milliseconds(options.connect_timeout_ms);
  request.body_limit = kModelListLimit;
  apply_auth_headers(request, style, key);
  runtime.http().start(std::move(request),
                       std::make_shared<ModelListReceiver>(runtime, style, std::move(done)));
}

}  // namespace kavrin::ai
