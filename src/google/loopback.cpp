/*
 * Receives the browser's redirect after a sign-in on a local TCP port and takes the authorization
 * code out of the request. Opening the listener binds it and learns its port; the wait later takes
 * ownership of it and serves connections one at a time. Each request gets a single receive, its
 * first line yields the target, and the query parameters decide whether the wait ends with a code,
 * ends with a failure or goes on to the next connection.
 */
#include "google/loopback.h"

#include <array>
#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>
#include <thread>

#include "host/text.h"

namespace kavrin::google {
namespace {

using Clock = std::chrono::steady_clock;
using asio::ip::tcp;

// Bytes past this are never read, so the request target has to fit within the first 8192.
constexpr size_t kRequestLimit = 8192;
constexpr auto kReceivePoll = std::chrono::milliseconds(5);

bool would_block(const asio::error_code& ec) {
  return ec == asio::error::would_block || ec == asio::error::try_again;
}

// The request's first line: up to the first LF, without the one CR directly before it.
std::string_view first_line(std::string_view text) {
  // Text without an LF is taken whole, so a request line cut at the size limit can still yield its
  // target.
  size_t lf = text.find('\n');
  if (lf == std::string_view::npos) return text;
  std::string_view line = text.substr(0, lf);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

void close_quietly(tcp::socket& socket) {
  asio::error_code ignored;
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
}

// Writes the whole reply (a failure is ignored: the browser has gone) and closes.
void send_and_close(tcp::socket& socket, std::string_view reply) {
  asio::error_code ignored;
  // receive_once leaves the socket non-blocking, and the write could then stop with would_block
  // after only part of the reply.
  socket.non_blocking(false, ignored);
  asio::write(socket, asio::buffer(reply.data(), reply.size()), ignored);
  close_quietly(socket);
}

// One receive of at most kRequestLimit bytes within the receive time-out; nothing when it
// failed or timed out. A connection closed before any byte gives an empty text.
std::optional<std::string> receive_once(tcp::socket& socket, std::chrono::milliseconds limit) {
  asio::error_code ec;
  // A socket that cannot be switched still works: the receive then simply blocks.
  socket.non_blocking(true, ec);
  std::array<char, kRequestLimit> buffer{};
  const auto deadline = Clock::now() + limit;
  for (;;) {
    size_t count = socket.read_some(asio::buffer(buffer), ec);
    if (!ec) return std::string(buffer.data(), count);
    if (ec == asio::error::eof) return std::string();
    // The deadline is looked at only after an attempt that found no data, so even a limit of zero
    // gets one read.
    if (!would_block(ec) || Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(kReceivePoll);
  }
}

}  // namespace

// The acceptor is built on io, so io has to stay declared first: members are created in this order
// and destroyed in reverse.
struct LoopbackListener::Parts {
  asio::io_context io;
  tcp::acceptor acceptor{io};
};

LoopbackListener::LoopbackListener(std::unique_ptr<Parts> parts, unsigned short port)
    : parts_(std::move(parts)), port_(port) {}

LoopbackListener::~LoopbackListener() {
  // The overload with an error code does not throw; an exception leaving a destructor would end
  // the process.
  asio::error_code ignored;
  parts_->acceptor.close(ignored);
}

Result<std::unique_ptr<LoopbackListener>> LoopbackListener::open() {
  auto parts = std::make_unique<Parts>();
  asio::error_code ec;
  // Port 0 asks the system for a free port. The real number exists only after the bind, so it is
  // read back from local_endpoint.
  tcp::endpoint loopback(asio::ip::address_v4::loopback(), 0);
  parts->acceptor.open(loopback.protocol(), ec);
  // Each further step runs only while ec is clear, so the message returned belongs to the first
  // step that failed.
  if (!ec) parts->acceptor.bind(loopback, ec);
  if (!ec) parts->acceptor.listen(128, ec);
  unsigned short port = 0;
  if (!ec) port = parts->acceptor.local_endpoint(ec).port();
  if (ec) return fail(ec.message());
  // The constructor is private, which std::make_unique could not reach.
  return std::unique_ptr<LoopbackListener>(new LoopbackListener(std::move(parts), port));
}

// The message is inserted as markup, so a <br> in it works and the caller has to pass ready HTML.
std::string page_reply(std::string_view message) {
  std::string page =
      "<!doctype html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
      "content=\"width=device-width,initial-scale=1\"><title>Kavrin</title><style>body{font-"
      "family:system-ui,sans-serif;background:#1e2127;color:#d7dae0;display:grid;place-items:"
      "center;height:100vh;margin:0}div{max-width:420px;padding:24px;text-align:center;line-"
      "height:1.5}</style></head><body><div><h2>Kavrin</h2><p>";
  page += message;
  page += "</p></div></body></html>";
  // size() counts bytes, as Content-Length requires; a letter such as "ß" counts as two in UTF-8.
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
         std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
}

std::optional<std::string> query_param(std::string_view query, std::string_view name) {
  size_t start = 0;
  for (;;) {
    size_t end = query.find('&', start);
    std::string_view pair = query.substr(start, end == std::string_view::npos ? end : end - start);
    size_t equals = pair.find('=');
    // The first pair with the name wins, and the name is compared undecoded. A pair without '=' is
    // passed over, while "error=" matches and gives an empty string.
    if (equals != std::string_view::npos && pair.substr(0, equals) == name) {
      std::string_view value = pair.substr(equals + 1);
      std::string bytes;
      bytes.reserve(value.size());
      for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '+') {
          bytes += ' ';
        } else if (c == '%' && i + 2 < value.size() && hex_value(value[i + 1]) >= 0 &&
                   hex_value(value[i + 2]) >= 0) {
          // For "%2F" this gives 2 * 16 + 15 = 47, a slash. An incomplete or non-hex escape falls
          // through to the last branch and keeps its '%'.
          bytes += static_cast<char>(hex_value(value[i + 1]) * 16 + hex_value(value[i + 2]));
          i += 2;
        } else {
          bytes += c;
        }
      }
      // Decoded only once all bytes are together, because one character can span several escapes:
      // "%C3%BC" is a single "ü".
      return decode_utf8_lossy(bytes);
    }
    if (end == std::string_view::npos) return std::nullopt;
    start = end + 1;
  }
}

Result<std::string> loopback_wait(std::unique_ptr<LoopbackListener> listener,
                                  std::string_view expected_state, const WaitTimes& times) {
  auto& parts = listener->parts();
  asio::error_code ec;
  // A blocking accept would never return to the time check if no browser came.
  parts.acceptor.non_blocking(true, ec);
  if (ec) return fail(kIo);
  // The total is checked between connections, so a receive begun just before the limit can carry
  // the wait past it by about times.receive.
  const auto start = Clock::now();
  for (;;) {
    // Exactly the limit still counts as in time.
    if (Clock::now() - start > times.total) return fail(kTimeout);
    // A fresh socket for each round; it is destroyed before the listener that owns its io.
    tcp::socket socket(parts.io);
    parts.acceptor.accept(socket, ec);
    if (would_block(ec)) {
      std::this_thread::sleep_for(times.poll);
      continue;
    }
    if (ec) return fail(kIo);

    auto received = receive_once(socket, times.receive);
    if (!received) {
      close_quietly(socket);
      continue;
    }
    // Kept in a variable because first_line returns a view into it.
    std::string text = decode_utf8_lossy(*received);
    auto pieces = split_unicode_space(first_line(text));
    // The second piece is the request target; the method is not looked at.
    if (pieces.size() < 2) {
      close_quietly(socket);
      continue;
    }
    // For "GET /?code=x HTTP/1.1" the target is "/?code=x" and the query "code=x".
    std::string_view target = pieces[1];
    size_t question = target.find('?');
    std::string_view query =
        question == std::string_view::npos ? std::string_view() : target.substr(question + 1);

    // Looked at before the code, so a request that carries both counts as denied.
    if (query_param(query, "error")) {
      send_and_close(socket, page_reply(kFailureMessage));
      return fail(kDenied);
    }
    if (auto code = query_param(query, "code")) {
      auto state = query_param(query, "state");
      // A missing state is treated like a wrong one, and either ends the wait.
      if (state && *state == expected_state) {
        send_and_close(socket, page_reply(kSuccessMessage));
        return std::move(*code);
      }
      send_and_close(socket, page_reply(kFailureMessage));
      return fail(kState);
    }
    // Anything else, such as the browser asking for the page icon.
    send_and_close(socket, kNotFoundReply);
  }
}

}  // namespace kavrin::google
