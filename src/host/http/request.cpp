/*
 * Checks that a request's method and headers are fit to be sent, and reads the connection and
 * certificate overrides that test builds take from the environment. request_problem applies the
 * character checks in order and returns the first problem as text, or an empty string when there
 * is none.
 */
#include "host/http/request.h"

#include <cctype>
#include <cstdlib>

#include "build_config.h"

namespace kavrin::http {

void Request::set_header(std::string name, std::string value) {
  for (auto& header : headers) {
    if (header.name == name) {
      header.value = std::move(value);
      return;
    }
  }
  headers.push_back({std::move(name), std::move(value)});
}

bool valid_token(std::string_view text) {
  if (text.empty()) return false;
  for (unsigned char c : text) {
    bool ok = std::isalnum(c) ||
              std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string::npos;
    if (!ok) return false;
  }
  return true;
}

bool valid_header_value(std::string_view value) {
  // Unsigned, so that bytes from 128 up, as in UTF-8 text, pass instead of comparing as negative
  // numbers below 32.
  for (unsigned char c : value) {
    if (c != '\t' && (c < 32 || c == 127)) return false;
  }
  return true;
}

std::string request_problem(const Request& request) {
  if (!valid_token(request.method)) return "invalid method";
  for (const auto& header : request.headers) {
    if (!valid_token(header.name)) return "invalid header name";
    if (!valid_header_value(header.value)) return "invalid value of header " + header.name;
  }
  return "";
}

std::string test_ca_file() {
  if constexpr (build::kTestBuild) {
    if (const char* path = std::getenv("KAVRIN_TEST_CA_BUNDLE"); path && *path) return path;
  }
  return "";
}

std::vector<std::string> test_connect_to() {
  std::vector<std::string> entries;
  if constexpr (build::kTestBuild) {
    const char* value = std::getenv("KAVRIN_TEST_CONNECT_TO");
    std::string_view rest = value ? value : "";
    while (!rest.empty()) {
      size_t comma = rest.find(',');
      std::string entry(rest.substr(0, comma));
      rest = comma == std::string_view::npos ? "" : rest.substr(comma + 1);
      // host:port:127.0.0.1:port
      size_t first = entry.find(':'), second = entry.find(':', first + 1);
      if (first == std::string::npos || second == std::string::npos) continue;
      if (entry.compare(second + 1, 10, "127.0.0.1:") != 0) continue;
      entries.push_back(entry);
    }
  }
  return entries;
}

}  // namespace kavrin::http
