#!/usr/bin/python3
"""The maker's web server for the theory editor's tests, on 127.0.0.1.

Serves the folder given as the second argument over HTTPS (a certificate
for localhost/127.0.0.1 from a CA it makes in the first argument's folder),
over HTTPS with a certificate for another host name, and over plain HTTP.
Each request is appended to <first argument>/requests.log before the reply;
a file whose name starts with "held" is never answered.
Prints one line:
    READY http=<port> https=<port> wrong=<port> ca=<pem path> log=<log path>
Stops when stdin closes or on SIGTERM.
"""
import http.server
import os
import signal
import sys
import threading
import urllib.parse

# The certificates and the server of tfwire's HTTP peer.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tfwire", "peers"))
from http_peer import Server, make_certs, tls  # noqa: E402

LOCK = threading.Lock()


def handler(root, log):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def do_GET(self):
            with LOCK, open(log, "a") as f:
                f.write("%s %s\n" % (self.command, self.path))
            path = urllib.parse.urlsplit(self.path).path
            if os.path.basename(path).startswith("held"):
                threading.Event().wait()
            file = os.path.normpath(os.path.join(root, path.lstrip("/")))
            if not file.startswith(os.path.normpath(root) + os.sep) or not os.path.isfile(file):
                data, code, ctype = b"not here", 404, "text/plain"
            else:
                with open(file, "rb") as f:
                    data = f.read()
                code = 200
                ctype = "text/plain" if file.endswith(".txt") else "application/octet-stream"
            self.send_response(code)
            self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            try:
                self.wfile.write(data)
            except (BrokenPipeError, ConnectionResetError):
                pass

    return Handler


def serve(h, context=None):
    srv = Server(("127.0.0.1", 0), h)
    if context:
        srv.socket = context.wrap_socket(srv.socket, server_side=True)
    threading.Thread(target=srv.serve_forever, daemon=True).start()
    return srv.server_address[1]


def main():
    folder, root = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    make_certs(folder)
    log = os.path.join(folder, "requests.log")
    open(log, "w").close()
    h = handler(root, log)
    ports = (serve(h), serve(h, tls(folder, "good")), serve(h, tls(folder, "wrong")))
    signal.signal(signal.SIGTERM, lambda *a: os._exit(0))
    print("READY http=%d https=%d wrong=%d ca=%s log=%s" % (*ports, os.path.join(folder, "ca.pem"), log),
          flush=True)
    sys.stdin.read()
    os._exit(0)


if __name__ == "__main__":
    main()
