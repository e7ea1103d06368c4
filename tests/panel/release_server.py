#!/usr/bin/env python3
"""A release-information server for the update checker's tests.

    release_server.py DOCUMENTS LOG

Listens on 127.0.0.1 and on the IPv6 loopback address ::1, each on a port
the system picks, and prints both ports on its first line ("PORT PORT6";
PORT6 is 0 where the system has no IPv6 loopback). Serves the files in
DOCUMENTS as they are, and misbehaves on purpose when the path asks it to:

    /doc/NAME                 200 with the file NAME
    /status/CODE/NAME         the file NAME with status CODE
    /redirect/N/NAME          N redirects (302) in a row, then /doc/NAME
    /loop                     a redirect to itself, for ever
    /to/ADDRESS               a redirect (302) to ADDRESS, percent-decoded
    /silent                   accepts the request and never answers
    /stall/NAME               headers and half of NAME, then nothing more
    /short/NAME               announces NAME's length, sends half, hangs up

Every request is appended to LOG as "PATH<TAB>X-Release-Probe header",
PATH preceded by "[::1]" for the IPv6 server.
"""
import http.server
import pathlib
import socket
import sys
import threading
import time
import urllib.parse

documents = pathlib.Path(sys.argv[1])
log = pathlib.Path(sys.argv[2])
log_lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        where = "[::1]" if self.server.address_family == socket.AF_INET6 else ""
        with log_lock, log.open("a") as out:
            out.write(f"{where}{self.path}\t{self.headers.get('X-Release-Probe', '')}\n")
        if self.path.startswith("/to/"):
            self.redirect(urllib.parse.unquote(self.path[len("/to/"):]))
            return
        parts = self.path.strip("/").split("/")
        kind = parts[0]
        if kind == "doc" and len(parts) == 2:
            self.send(200, self.read(parts[1]))
        elif kind == "status" and len(parts) == 3:
            self.send(int(parts[1]), self.read(parts[2]))
        elif kind == "redirect" and len(parts) == 3:
            left = int(parts[1])
            target = f"/redirect/{left - 1}/{parts[2]}" if left > 1 else f"/doc/{parts[2]}"
            self.redirect(target)
        elif kind == "loop":
            self.redirect("/loop")
        elif kind == "silent":
            time.sleep(60)
        elif kind == "stall" and len(parts) == 2:
            body = self.read(parts[1])
            self.head(200, len(body))
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            time.sleep(60)
        elif kind == "short" and len(parts) == 2:
            body = self.read(parts[1])
            self.head(200, len(body))
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
        else:
            self.send(404, b"not here")

    def read(self, name):
        return (documents / name).read_bytes()

    def head(self, code, length):
        self.send_response(code)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(length))
        self.end_headers()

    def send(self, code, body):
        self.head(code, len(body))
        self.wfile.write(body)

    def redirect(self, target):
        self.send_response(302)
        self.send_header("Location", target)
        self.send_header("Content-Length", "0")
        self.end_headers()


class Server6(http.server.ThreadingHTTPServer):
    address_family = socket.AF_INET6


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
try:
    server6 = Server6(("::1", 0), Handler)
    server6.daemon_threads = True
    threading.Thread(target=server6.serve_forever, daemon=True).start()
    port6 = server6.server_address[1]
except OSError:
    port6 = 0
print(server.server_address[1], port6, flush=True)
server.serve_forever()
