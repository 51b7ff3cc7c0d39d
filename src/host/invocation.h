#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "host/json.h"
#include "host/result.h"

namespace kavrin {

using Bytes = std::vector<std::uint8_t>;

// The arguments of a call: a JSON value (normally an object) or a raw byte body.
using Payload = std::variant<Json, Bytes>;

// Answers one call of the page, once. Thread-safe: resolve and reject may be called from
// any thread; the answer reaches the page through the main loop. A second answer is ignored.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void resolve(Json value) = 0;
  virtual void reject(Json error) = 0;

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
