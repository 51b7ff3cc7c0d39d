#pragma once

#include <string>
#include <string_view>

#include "host/json.h"
#include "host/result.h"

namespace kavrin {

// The error of the AI and dictation commands and events: a fixed lower-case kind the page
// translates, and a detail message (a German text of the host, sanitised server text, a number,
// or empty).
struct CommandError {
  const char* kind;
  std::string message;

  Json to_json() const { return Json{{"kind", kind}, {"message", message}}; }
  Failure failure() const { return fail(to_json()); }
  bool operator==(const CommandError& other) const {
    return std::string_view(kind) == other.kind && message == other.message;
  }
};

}  // namespace kavrin
