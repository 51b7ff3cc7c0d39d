#!/usr/bin/env python3
"""A small HTTPS server on 127.0.0.1 for the plugin tests.

usage: https_server.py CERT KEY ROOT -- prints the port, then serves:
  /hello              200 "hello" with header X-Test: yes
  /echo               the method, the X-Echo header and the request body
  /credentials        the Authorization and Cookie headers received
  /redirect?to=URL    302 to URL
  /see-other          303 to /echo
  /stall-body         200 with a promised length, 5 bytes, then silence
  /huge?size=N        200 with N bytes, sent as fast as the client reads them (&chunked=1:
                      without a length, in chunks)
  /stall-head         silence before any byte of the head
  anything else       the file of that name under ROOT (404 when missing)
"""
import http.server
import os
import ssl
import sys
import time
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self):
        url = urllib.parse.urlsplit(self.path)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        if url.path == "/hello":
            return self.reply(200, b"hello", [("X-Test", "yes")])
        if url.path == "/echo":
            text = f"{self.command} {self.headers.get('X-Echo', '')} ".encode() + body
            return self.reply(200, text)
        if url.path == "/credentials":
            text = f"{self.headers.get('Authorization', '-')} {self.headers.get('Cookie', '-')}"
            return self.reply(200, text.encode())
        if url.path == "/redirect":
            target = urllib.parse.parse_qs(url.query)["to"][0]
            return self.reply(302, b"moved", [("Location", target)])
        if url.path == "/see-other":
            return self.reply(303, b"", [("Location", "/echo")])
        if url.path == "/stall-body":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"start")
            self.wfile.flush()
            time.sleep(120)
            return
        if url.path == "/huge":
            query = urllib.parse.parse_qs(url.query)
            return self.huge(int(query["size"][0]), query.get("chunked") == ["1"])
        if url.path == "/stall-head":
            time.sleep(120)
            return
        path = os.path.join(sys.argv[3], url.path.lstrip("/"))
        if os.path.isfile(path):
            with open(path, "rb") as f:
                return self.reply(200, f.read())
        return self.reply(404, b"not found")

    def huge(self, size, chunked):
        self.send_response(200)
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(size))
        self.end_headers()
        block = b"x" * (1 << 20)
        try:
            while size > 0:
                piece = block[: min(size, len(block))]
                if chunked:
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                else:
                    self.wfile.write(piece)
                size -= len(piece)
            if chunked:
                self.wfile.write(b"0\r\n\r\n")
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass  # the client gave up, as it should

    do_GET = do_POST = do_PUT = do_DELETE = handle_any


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[1], sys.argv[2])
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
