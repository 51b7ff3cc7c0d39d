/*
 * Listens on a loopback port that the kernel picks; an acceptor thread gives each connection its
 * own thread, which reads one request, records it, and runs the script routed under the path's
 * first segment or answers 404. One mutex guards the routes, recorded requests, thread list and
 * closed count, and one condition variable announces changes to the requests and the count. A pipe
 * carries the stop signal to the acceptor and to scripts waiting for their client to close. Routes
 * must be set before the client's request arrives, and scripts must return, because the destructor
 * joins their threads.
 */
#pragma once

// A model provider of the tests' own on 127.0.0.1: a blocking HTTP/1.1 server, one thread per
// connection, whose answers are scripts that write exactly the bytes a real service sends.
// The first path segment picks the script: base("chat-ok") + "/chat/completions" runs
// the script routed as "chat-ok".

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kavrin::testing {

struct ReceivedRequest {
  std::string method, path, head, body;
  std::vector<std::pair<std::string, std::string>> headers;  // in the order sent
  std::string header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
      // Sizes are compared first because this form of std::equal takes no end for name and would
      // read past a shorter one. With duplicate headers the first one sent wins.
      if (key.size() == name.size() &&
          std::equal(key.begin(), key.end(), name.begin(),
                     [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
        return value;
      }
    }
    // A marker instead of an empty string lets a test tell a missing header from one sent with an
    // empty value.
    return "<absent>";
  }
};

class ProviderServer;

// One accepted connection as a script sees it.
class Connection {
 public:
  // Both descriptors are borrowed: ProviderServer::serve closes the socket, and the server owns
  // the pipe.
  Connection(int fd, int stop_fd) : fd_(fd), stop_fd_(stop_fd) {}
  const ReceivedRequest& request() const { return request_; }

  // False once the client has gone away.
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
      // would end the test process. The kernel may take only part of the bytes, so the loop sends
      // the rest.
      ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }
  // A status line and headers for a streamed (chunked) body.
  void stream_head(int status = 200, std::string_view type = "text/event-stream") {
    send("HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: " + std::string(type) +
         "\r\nCache-Control: no-cache\r\nTransfer-Encoding: chunked\r\n\r\n");
  }
  bool chunk(std::string_view data) {
    // An empty chunk would be written as "0\r\n\r\n", which is the end marker of a chunked body.
    if (data.empty()) return true;
    char size[32];
    // Chunk sizes are hexadecimal: 26 bytes of data are announced as "1a".
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    return send(std::string(size) + std::string(data) + "\r\n");
  }
  void end_chunks() { send("0\r\n\r\n"); }
  // A whole answer with Content-Length, then the connection is closed.
  void respond(int status, std::string_view type, std::string_view body) {
    send("HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: " + std::string(type) +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
         std::string(body));
  }
  // Waits until the client closes the connection (true) or the server stops (false).
  bool wait_closed() {
    for (;;) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) return false;
      // The stop is checked before the socket, so it wins when both are ready.
      if (fds[1].revents) return false;
      char byte[256];
      // Further bytes from the client are read and dropped; zero (an orderly close) or an error
      // counts as closed.
      ssize_t n = ::recv(fd_, byte, sizeof byte, 0);
      if (n <= 0) return true;
    }
  }

 private:
  friend class ProviderServer;
  // Collects bytes up to the blank line, splits the head, then reads until the body has
  // Content-Length bytes. A missing Content-Length counts as 0. Returns false if the client closes
  // or fails before that.
  bool read_request() {
    std::string data;
    char buffer[4096];
    size_t head_end;
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
      ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      data.append(buffer, static_cast<size_t>(n));
    }
    request_.head = data.substr(0, head_end + 4);
    std::string_view head(request_.head);
    auto line_end = head.find("\r\n");
    std::string_view first = head.substr(0, line_end);
    request_.method = std::string(first.substr(0, first.find(' ')));
    auto path_start = first.find(' ') + 1;
    // The path lies between the first and the last space of the request line, as in "POST
    // /chat-ok/x HTTP/1.1".
    request_.path = std::string(first.substr(path_start, first.rfind(' ') - path_start));
    size_t length = 0;
    // The last header line ends exactly at head_end, so pos then becomes head_end + 2 and the loop
    // stops before the blank line.
    for (size_t pos = line_end + 2; pos < head_end;) {
      auto end = head.find("\r\n", pos);
      std::string_view line = head.substr(pos, end - pos);
      auto colon = line.find(':');
      std::string name(line.substr(0, colon));
      std::string value(line.substr(colon + 1));
      value.erase(0, value.find_first_not_of(' '));
      if (strcasecmp(name.c_str(), "Content-Length") == 0) length = std::stoul(value);
      request_.headers.emplace_back(std::move(name), std::move(value));
      pos = end + 2;
    }
    // The reads for the head may already have brought in the start of the body, so that part is
    // kept before reading more.
    request_.body = data.substr(head_end + 4);
    while (request_.body.size() < length) {
      ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      request_.body.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }

  int fd_, stop_fd_;
  ReceivedRequest request_;
};

class ProviderServer {
 public:
  using Script = std::function<void(Connection&)>;

  ProviderServer() {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 makes the kernel choose a free port, so servers can run side by side; getsockname
    // below learns which one it was.
    address.sin_port = 0;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_fd_, 128) != 0) {
      throw std::runtime_error("provider server cannot listen");
    }
    socklen_t size = sizeof address;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    if (::pipe(stop_pipe_) != 0) throw std::runtime_error("pipe");
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  ~ProviderServer() {
    // Nobody reads this byte, so the pipe stays readable and wakes every poll on it, not just the
    // first.
    char byte = 1;
    (void)::write(stop_pipe_[1], &byte, 1);
    // The acceptor goes first, so that no thread can be added to threads_ after it is emptied
    // below.
    acceptor_.join();
    std::vector<std::thread> threads;
    {
      // The threads are joined without the lock, since serve() takes it to record its request and
      // would otherwise block forever. The pipe is closed only afterwards because scripts may
      // still poll it.
      std::lock_guard lock(mutex_);
      threads.swap(threads_);
    }
    for (auto& thread : threads) thread.join();
    ::close(listen_fd_);
    ::close(stop_pipe_[0]);
    ::close(stop_pipe_[1]);
  }

  void route(const std::string& name, Script script) {
    std::lock_guard lock(mutex_);
    routes_[name] = std::move(script);
  }

  int port() const { return port_; }
  std::string base(const std::string& name) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + name;
  }

  std::vector<ReceivedRequest> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // Waits until n requests were read (or times out after five seconds).
  bool wait_requests(size_t n) {
    std::unique_lock lock(mutex_);
    // The condition is tested before waiting, so requests that came in earlier count too.
    return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return requests_.size() >= n; });
  }
  // Connections whose client closed them while a script waited in wait_closed().
  void note_closed() {
    // The server doesn't count closes by itself; a script calls this once its connection's
    // wait_closed() returned true.
    std::lock_guard lock(mutex_);
    ++closed_;
    changed_.notify_all();
  }
  bool wait_closed(int n, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return closed_ >= n; });
  }

 private:
  void accept_loop() {
    for (;;) {
      pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents) return;
      int fd = ::accept(listen_fd_, nullptr, nullptr);
      if (fd < 0) continue;
      std::lock_guard lock(mutex_);
      threads_.emplace_back([this, fd] { serve(fd); });
    }
  }

  void serve(int fd) {
    Connection connection(fd, stop_pipe_[0]);
    if (connection.read_request()) {
      const std::string& path = connection.request_.path;
      // For "/chat-ok/chat/completions" the second slash is at 8, so 7 characters from index 1
      // give "chat-ok". Without a second slash the rest of the path is the name.
      std::string name = path.substr(1, path.find('/', 1) - 1);
      // The script is copied under the lock and run without it, so scripts can run at the same
      // time and call note_closed() without a deadlock.
      Script script;
      {
        std::lock_guard lock(mutex_);
        // Recorded before the script runs, so a client that has its answer can rely on finding its
        // request in requests(). Unrouted requests are recorded too.
        requests_.push_back(connection.request_);
        changed_.notify_all();
        auto it = routes_.find(name);
        if (it != routes_.end()) script = it->second;
      }
      if (script) {
        script(connection);
      } else {
        connection.respond(404, "text/plain", "no route");
      }
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
  }

  int listen_fd_ = -1;
  int port_ = 0;
  int stop_pipe_[2] = {-1, -1};
  std::thread acceptor_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, Script> routes_;
  std::vector<ReceivedRequest> requests_;
  std::vector<std::thread> threads_;
  int closed_ = 0;
};

// A port on 127.0.0.1 where nothing listens.
inline int closed_port() {
  // The socket is bound but never listens; closing it frees the port whose number is returned.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

}  // namespace kavrin::testing
