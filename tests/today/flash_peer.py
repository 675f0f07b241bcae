#!/usr/bin/python3
"""Loopback race-flash server of the race-day program's tests: HTTPS on
127.0.0.1 with a certificate authority of its own, made at start in the
folder given as the first argument. Answers GET and HEAD.

Prints one line when ready:
    READY port=<port> ca=<pem path>
Then reads commands on stdin, one per line, each answered with one line:
    SET <path> <last-modified yyyymmdd|-> <hex body>
                        the reply at the path (200), with a Last-Modified
                        header of that day at noon GMT
    GET <path> <status|hold>
                        a GET of the path answers that status instead (its
                        HEAD stays as set), or never answers: the
                        connection is held until the server ends
    REQS                the requests in order: a count line, then
                        "<method> <path>" a line
Any other path answers 404. Stops when stdin closes.
"""
import email.utils
import datetime
import http.server
import os
import socketserver
import ssl
import subprocess
import sys
import threading

LOCK = threading.Lock()
REPLIES = {}
GETS = {}
REQUESTS = []
NEVER = threading.Event()


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certs(folder):
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    openssl("req", "-x509", *ec, "-days", "2", "-subj", "/CN=flash test CA",
            "-keyout", "ca.key", "-out", "ca.pem",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)
    openssl("req", *ec, "-subj", "/CN=localhost", "-keyout", "srv.key", "-out", "srv.csr", cwd=folder)
    with open(os.path.join(folder, "srv.ext"), "w") as f:
        f.write("subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n")
    openssl("x509", "-req", "-in", "srv.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-days", "2", "-extfile", "srv.ext", "-out", "srv.pem", cwd=folder)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, with_body):
        path = self.path.split("?")[0]
        with LOCK:
            REQUESTS.append("%s %s" % (self.command, self.path))
            reply = REPLIES.get(path)
            get = GETS.get(path) if self.command == "GET" else None
        if get == "hold":
            NEVER.wait()
            return
        if get is not None:
            body = b"refused"
            self.send_response(int(get))
        elif reply is None:
            body = b"not here"
            self.send_response(404)
        else:
            day, body = reply
            self.send_response(200)
            if day != "-":
                d = datetime.datetime(int(day[:4]), int(day[4:6]), int(day[6:8]), 12, 0, 0,
                                      tzinfo=datetime.timezone.utc)
                self.send_header("Last-Modified", email.utils.format_datetime(d, usegmt=True))
        self.send_header("Content-Type", "text/html; charset=Shift_JIS" if path.endswith(".html") else "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if with_body:
            try:
                self.wfile.write(body)
            except OSError:
                pass

    def do_GET(self):
        self.answer(True)

    def do_HEAD(self):
        self.answer(False)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    make_certs(folder)
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(os.path.join(folder, "srv.pem"), os.path.join(folder, "srv.key"))
    srv = Server(("127.0.0.1", 0), Handler)
    srv.socket = ctx.wrap_socket(srv.socket, server_side=True)
    threading.Thread(target=srv.serve_forever, daemon=True).start()
    print("READY port=%d ca=%s" % (srv.server_address[1], os.path.join(folder, "ca.pem")), flush=True)
    for line in sys.stdin:
        w = line.split()
        if not w:
            print("ERR", flush=True)
        elif w[0] == "SET" and len(w) >= 3:
            with LOCK:
                REPLIES[w[1]] = (w[2], bytes.fromhex(w[3]) if len(w) > 3 else b"")
            print("OK", flush=True)
        elif w[0] == "GET" and len(w) == 3:
            with LOCK:
                GETS[w[1]] = w[2]
            print("OK", flush=True)
        elif w[0] == "REQS":
            with LOCK:
                lines = list(REQUESTS)
            print("\n".join(["%d" % len(lines)] + lines), flush=True)
        else:
            print("ERR", flush=True)
    os._exit(0)


if __name__ == "__main__":
    main()
