#!/usr/bin/env python3
"""Loopback HTTP and HTTPS servers for the URL-fetch tests.

fetch_server.py start DIR  starts both on 127.0.0.1, writes
                           "HTTP_PORT HTTPS_PORT" to DIR/ports and returns.
fetch_server.py stop DIR   stops them; they stop by themselves after ten
                           minutes in any case.

Routes (HTTP and HTTPS alike):
  /hello      200 "hello, world\\n"
  /missing    404 "no such page"
  /redirect   302 to /hello, body "see /hello"
  /empty      200, no body
  /zero       200 "before\\0after"
  /bytes/...  200, the path's bytes after /bytes/ (percent-decoded), in hex
  http://...  as a proxy: 200 "proxied " and the request target
The HTTPS certificate is self-signed: no client trusts it.
"""
import http.server
import os
import signal
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse

ROUTES = {
    "/hello": (200, [], b"hello, world\n"),
    "/missing": (404, [], b"no such page"),
    "/redirect": (302, [("Location", "/hello")], b"see /hello"),
    "/empty": (200, [], b""),
    "/zero": (200, [], b"before\0after"),
}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        target = self.path
        if target.startswith("http://"):
            status, headers, body = 200, [], b"proxied " + target.encode("latin-1")
        elif target.startswith("/bytes/"):
            raw = urllib.parse.unquote_to_bytes(target[len("/bytes/"):].encode("latin-1"))
            status, headers, body = 200, [], raw.hex().encode()
        else:
            status, headers, body = ROUTES.get(target, (404, [], b"no such page"))
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def serve(directory):
    plain = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    secure = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    key, cert = os.path.join(directory, "key.pem"), os.path.join(directory, "cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-keyout", key, "-out", cert], check=True, capture_output=True)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    secure.socket = context.wrap_socket(secure.socket, server_side=True)
    for server in (plain, secure):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    ports = os.path.join(directory, "ports")
    with open(ports + ".tmp", "w") as f:
        f.write(f"{plain.server_address[1]} {secure.server_address[1]}\n")
    os.rename(ports + ".tmp", ports)
    time.sleep(600)


def main():
    command, directory = sys.argv[1], os.path.abspath(sys.argv[2])
    pidfile = os.path.join(directory, "server.pid")
    if command == "stop":
        try:
            os.kill(int(open(pidfile).read()), signal.SIGTERM)
        except (OSError, ValueError):
            pass
        return
    os.makedirs(directory, exist_ok=True)
    ports = os.path.join(directory, "ports")
    if os.path.exists(ports):
        os.remove(ports)
    pid = os.fork()
    if pid == 0:
        os.setsid()
        devnull = os.open(os.devnull, os.O_RDWR)
        for fd in (0, 1, 2):
            os.dup2(devnull, fd)
        try:
            serve(directory)
        finally:
            os._exit(0)
    with open(pidfile, "w") as f:
        f.write(str(pid))
    for _ in range(200):
        if os.path.exists(ports):
            return
        time.sleep(0.05)
    sys.exit("the servers did not start")


if __name__ == "__main__":
    main()
