#!/usr/bin/env python3
"""Loopback HTTP and HTTPS servers for the Windows smoke test.

server.py start DIR: serves DIR over HTTP and over HTTPS (self-signed) on
127.0.0.1, writes "HTTP_PORT HTTPS_PORT" to DIR/ports and returns.
server.py stop DIR: stops them. They stop by themselves after ten minutes.
"""
import http.server
import os
import signal
import ssl
import subprocess
import sys
import threading
import time


def serve(directory):
    handler = lambda *a, **k: http.server.SimpleHTTPRequestHandler(*a, directory=directory, **k)
    plain = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    secure = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    key, cert = os.path.join(directory, "key.pem"), os.path.join(directory, "cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                    "-subj", "/CN=127.0.0.1", "-keyout", key, "-out", cert],
                   check=True, capture_output=True)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    secure.socket = context.wrap_socket(secure.socket, server_side=True)
    for server in (plain, secure):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    with open(os.path.join(directory, "ports.tmp"), "w") as f:
        f.write(f"{plain.server_address[1]} {secure.server_address[1]}\n")
    os.rename(os.path.join(directory, "ports.tmp"), os.path.join(directory, "ports"))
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
    for name in ("ports", "ports.tmp"):
        if os.path.exists(os.path.join(directory, name)):
            os.remove(os.path.join(directory, name))
    pid = os.fork()
    if pid == 0:
        os.setsid()
        devnull = os.open(os.devnull, os.O_RDWR)
        for fd in (0, 1, 2):
            os.dup2(devnull, fd)
        serve(directory)
        os._exit(0)
    with open(pidfile, "w") as f:
        f.write(str(pid))
    for _ in range(200):
        if os.path.exists(os.path.join(directory, "ports")):
            return
        time.sleep(0.05)
    sys.exit("server did not start")


if __name__ == "__main__":
    main()
