#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/json.h"
#include "host/result.h"

namespace kavrin {

using Bytes = std::vector<std::uint8_t>;

// Arguments left as the page's JSON text, for operations whose arguments can be large: they
// are checked and read off the main thread by the operation itself.
struct JsonText {
  std::string text;
  // The part of text that holds the arguments.
  size_t begin = 0;
  size_t length = std::string::npos;
  std::string_view view() const { return std::string_view(text).substr(begin, length); }
};

// The refusal of a message from the page that is not {cmd, args} as JSON within the nesting
// limit, whether the channel or the operation reading its argument text finds it.
inline std::string invalid_message_error() {
  return "invalid message: expected {cmd, args} as JSON nested at most " +
         std::to_string(kJsonDepthLimit) + " levels deep";
}

// The arguments of a call: a JSON value (normally an object), a raw byte body, or the JSON text
// of the arguments for an operation that takes them so.
using Payload = std::variant<Json, Bytes, JsonText>;

// Answers one call of the page, once. Thread-safe: resolve and reject may be called from
// any thread; the answer reaches the page through the main loop. A second answer is ignored.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void resolve(Json value) = 0;
  virtual void reject(Json error) = 0;
  // Resolves with a value given as JSON text the host has already checked, so that a large
  // value reaches the page without being parsed and written again.
  virtual void resolve_text(std::string json_text) {
    resolve(Json::parse(json_text, nullptr, false));
  }

  void answer(Result<Json> result) {
    if (result.ok()) {
      resolve(std::move(result).value());
    } else {
      reject(result.error());
    }
  }
};
using ResponderPtr = std::shared_ptr<Responder>;

// One call from a page: an application command or a plugin operation ("plugin:<name>|<op>").
struct Invocation {
  std::string name;
  Payload payload;
  std::string window;  // label of the window whose page sent it: "main" or "quick"
  ResponderPtr reply;
  // Keys the page gave twice in one object of the payload (the last value is kept).
  std::vector<Json::json_pointer> repeated_keys = {};
};

}  // namespace kavrin
