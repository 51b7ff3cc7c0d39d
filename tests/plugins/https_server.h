/*
 * Makes a certificate authority and a server certificate with openssl, then runs a Python HTTPS
 * server as a child process for the lifetime of the object. The constructor waits until the child
 * has printed its port, so a URL from origin() can be used as soon as construction ends. Clients
 * have to be given ca_bundle to accept the certificate.
 */
#pragma once

// A real HTTPS server on 127.0.0.1 (tests/plugins/https_server.py) with a certificate
// authority made for this run with openssl.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "harness.h"

namespace kavrin::plugin_tests {

class HttpsServer {
 public:
  // root: the folder whose files are served under their names.
  explicit HttpsServer(const std::filesystem::path& root) {
    auto pki = dir_.path;
    std::string ext = (pki / "server.ext").string();
    // Both names are listed, so origin() and origin("localhost") each match the certificate.
    write_all(ext, "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    std::string commands =
        "cd '" + pki.string() + "' && " +
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 "
        "-subj '/CN=Kavrin Test CA' -keyout ca.key -out ca.pem "
        "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign "
        "2>/dev/null && "
        "openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj '/CN=127.0.0.1' "
        "-keyout server.key -out server.csr 2>/dev/null && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 "
        "-extfile server.ext -out server.pem 2>/dev/null";
    // After a failure here pid_ is still -1 and port 0, so the destructor has nothing to stop.
    if (std::system(commands.c_str()) != 0) {
      ADD_FAILURE() << "openssl failed";
      return;
    }
    ca_bundle = (pki / "ca.pem").string();
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      std::string script = std::string(KAVRIN_TEST_SCRIPTS) + "/https_server.py";
      std::string cert = (pki / "server.pem").string(), key = (pki / "server.key").string();
      std::string served = root.string();
      ::execlp("python3", "python3", script.c_str(), cert.c_str(), key.c_str(), served.c_str(),
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    // The read blocks until the child prints its port. If exec fails, the child's exit closes the
    // last write end and the read ends with port 0.
    FILE* stream = ::fdopen(out[0], "r");
    if (stream && std::fscanf(stream, "%d", &port) != 1) port = 0;
    if (stream) std::fclose(stream);
    if (port == 0) ADD_FAILURE() << "https server did not start";
  }
  ~HttpsServer() {
    // kill with pid -1 would signal every process this user may signal, hence the check.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  std::string origin(const std::string& host = "127.0.0.1") const {
    return "https://" + host + ":" + std::to_string(port);
  }
  std::string authority() const { return "127.0.0.1:" + std::to_string(port); }

  int port = 0;
  std::string ca_bundle;

 private:
  TempDir dir_;
  pid_t pid_ = -1;
};

}  // namespace kavrin::plugin_tests
