#include "ai/models.h"

#include <algorithm>

#include "ai/http.h"
#include "ai/text.h"

namespace kavrin::ai {
namespace {

class WholeBody : public ResponseReader {
 public:
  std::chrono::milliseconds on_head(const ResponseHead& head) override {
    head_ = head;
    return std::chrono::milliseconds(0);
  }
  bool on_body(std::string_view piece) override {
    body_.append(piece);
    return true;
  }
  const ResponseHead& head() const { return head_; }
  std::string text() const { return decode_body(body_, head_.content_type); }

 private:
  ResponseHead head_;
  std::string body_;
};

}  // namespace

bool is_chat_model(std::string_view id) {
  for (std::string_view word :
       {"embedding", "whisper", "tts", "dall-e", "moderation", "image", "audio", "realtime",
        "transcribe", "davinci", "babbage", "search"}) {
    if (id.find(word) != std::string_view::npos) return false;
  }
  return true;
}

Result<Json> list_models(const std::string& base_url, const std::optional<std::string>& key,
                         ApiStyle style, ModelListOptions options) {
  auto base = normalize_base_url(base_url);
  if (!base) return base.failure();
  std::string url = *base + (style == ApiStyle::Anthropic ? "/models?limit=1000" : "/models");
  HttpRequest request = open_ai_request("GET", url);
  request.total_timeout_ms = options.total_timeout_ms;
  request.connect_timeout_ms = options.connect_timeout_ms;
  apply_auth_headers(request, style, key);

  WholeBody reader;
  ExchangeResult result = perform_exchange(request, reader, nullptr);
  if (result.end != ExchangeEnd::Complete) return classify_transport_error(result.error).failure();
  long status = reader.head().status;
  std::string text = reader.text();
  if (status < 200 || status > 299) {
    return classify_http_error(static_cast<std::uint16_t>(status), text).failure();
  }
  Json parsed = Json::parse(text, nullptr, false);
  if (parsed.is_discarded())
    return CommandError{kind::kBadResponse, kUnreadableModelList}.failure();

  std::vector<std::string> ids;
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

}  // namespace kavrin::ai
