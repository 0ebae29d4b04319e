#!/usr/bin/env python3
"""A deliberately unhelpful HTTP server for the room transport tests.

Binds 127.0.0.1 on a free port, prints the port on the first line of stdout,
and answers POST requests by path:
  /s204 /s301 /s302 /s500   that status (redirects point at /echo)
  /size/N                   200 with an N-byte body
  /empty                    200 with an empty body
  /slow                     200, body trickled out in four parts
  /stall                    200, part of the body, then silence past any timeout
  /drop                     reads the request and closes without an answer
  /echo                     200, a text report of what the client sent
"""
import http.server
import socketserver
import sys
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", extra=()):
        self.send_response(status)
        for k, v in extra:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        path = self.path
        self.close_connection = True
        if path in ("/s204", "/s301", "/s302", "/s500"):
            code = int(path[2:])
            if code == 204:
                self.send_response(204)
                self.send_header("Connection", "close")
                self.end_headers()
            else:
                self.answer(code, b"moved" if code != 500 else b"oops", [("Location", "/echo")])
        elif path.startswith("/size/"):
            self.answer(200, b"\xAB" * int(path[6:]))
        elif path == "/empty":
            self.answer(200)
        elif path in ("/slow", "/stall"):
            payload = b"TVW1" * 256
            self.send_response(200)
            self.send_header("Content-Length", str(len(payload)))
            self.send_header("Connection", "close")
            self.end_headers()
            parts = [payload[i:i + 256] for i in range(0, len(payload), 256)]
            for i, part in enumerate(parts):
                self.wfile.write(part)
                self.wfile.flush()
                if path == "/stall" and i == 1:
                    time.sleep(8)
                    return
                time.sleep(0.2)
        elif path == "/drop":
            self.connection.shutdown(2)
        elif path == "/echo":
            report = "\n".join([
                "method=" + self.command,
                "path=" + path,
                "user-agent=" + self.headers.get("User-Agent", ""),
                "content-type=" + self.headers.get("Content-Type", ""),
                "length=%d" % len(body),
                "body=" + body.hex(),
            ]).encode()
            self.answer(200, report)
        else:
            self.answer(404, b"unknown")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


if __name__ == "__main__":
    server = Server(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
