#pragma once

// A stand-in for the browser: raw requests to the sign-in listener on 127.0.0.1.

#include <asio/connect.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <string>

namespace kavrin::google::testing {

using asio::ip::tcp;

// Sends the bytes, then reads the reply until the listener closes the connection.
inline std::string request(unsigned short port, const std::string& bytes) {
  asio::io_context io;
  tcp::socket socket(io);
  socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
  asio::write(socket, asio::buffer(bytes));
  std::string reply;
  asio::error_code ec;
  asio::read(socket, asio::dynamic_buffer(reply), ec);
  return reply;
}

inline std::string get(unsigned short port, const std::string& target) {
  return request(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}

// True when a connection to the port is refused.
inline bool refused(unsigned short port) {
  asio::io_context io;
  tcp::socket socket(io);
  asio::error_code ec;
  socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port), ec);
  return static_cast<bool>(ec);
}

}  // namespace kavrin::google::testing
