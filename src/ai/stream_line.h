#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "ai/endpoint.h"
#include "ai/errors.h"

namespace kavrin::ai {

// What one streamed line means.
struct LineNothing {
  bool operator==(const LineNothing&) const = default;
};
struct LineDone {
  bool operator==(const LineDone&) const = default;
};
struct LineChunk {
  std::string text;  // never empty
  bool operator==(const LineChunk&) const = default;
};
using LineOutcome = std::variant<LineNothing, LineDone, LineChunk, CommandError>;

// One line of a server-sent event stream in the given style. Stateless.
LineOutcome parse_stream_line(ApiStyle style, std::string_view line);

// Cuts a byte stream into lines on line feeds, before any decoding, so a line or a character
// split over pieces is read whole.
class LineBuffer {
 public:
  void append(std::string_view bytes) { buffer_.append(bytes); }
  // The next complete line, with its line feed, decoded; false when none is complete. The
  // line is valid until the buffer is used again.
  bool next_line(std::string_view& line);
  // What is left after the last line feed, decoded, and the buffer emptied.
  std::string take_rest();
  bool empty() const { return start_ == buffer_.size(); }

 private:
  std::string buffer_;
  size_t start_ = 0;
  std::string decoded_;  // the last line, when it needed replacements
};

}  // namespace kavrin::ai
