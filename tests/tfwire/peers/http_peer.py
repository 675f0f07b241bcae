#!/usr/bin/python3
"""HTTP and HTTPS test server on 127.0.0.1.

Makes a certificate authority and two server certificates in the folder
given as the first argument (one for localhost/127.0.0.1, one for another
host name), starts a plain, a good and a wrong-host server on ephemeral
ports and prints one line:
    READY http=<port> https=<port> wrong=<port> ca=<pem path>
Stops on SIGTERM or when stdin closes.
"""
import http.server
import os
import signal
import socketserver
import ssl
import subprocess
import sys
import threading
import urllib.parse

STOP = threading.Event()  # never set: the slow replies wait until the peer ends
LAST_MODIFIED = "Sun, 06 Nov 1994 08:49:37 GMT"


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


# P-256 keys: made in milliseconds where an RSA key takes a varying share of
# a second or more, so a loaded machine cannot stretch the start past the
# test's time limit.
NEW_KEY = ("-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1")


def make_certs(folder):
    openssl("req", "-x509", *NEW_KEY, "-nodes", "-days", "2",
            "-subj", "/CN=turfora test CA", "-keyout", "ca.key", "-out", "ca.pem",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)
    for name, san in (("good", "DNS:localhost,IP:127.0.0.1"),
                      ("wrong", "DNS:wrong.example")):
        openssl("req", *NEW_KEY, "-nodes", "-subj", "/CN=" + name,
                "-keyout", name + ".key", "-out", name + ".csr", cwd=folder)
        with open(os.path.join(folder, name + ".ext"), "w") as f:
            f.write("subjectAltName=%s\nbasicConstraints=CA:FALSE\n" % san)
        openssl("x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                "-CAcreateserial", "-days", "2", "-extfile", name + ".ext",
                "-out", name + ".pem", cwd=folder)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def query(self):
        url = urllib.parse.urlsplit(self.path)
        return url.path, dict(urllib.parse.parse_qsl(url.query))

    def body(self):
        n = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(n) if n else b""

    def send_body(self, code, data, ctype="text/plain", length=True, extra=()):
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        for k, v in extra:
            self.send_header(k, v)
        if length:
            self.send_header("Content-Length", str(len(data)))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)

    def handle_any(self):
        path, q = self.query()
        n = int(q.get("len", "0"))
        data = bytes((i * 7 + 1) % 251 for i in range(n))
        received = self.body()
        if path == "/text":
            self.send_body(200, b"x" * n, extra=[("Last-Modified", LAST_MODIFIED)])
        elif path == "/bin":
            self.send_body(200, data, ctype="application/octet-stream")
        elif path == "/nolen":
            self.send_body(200, data, ctype="application/octet-stream", length=False)
        elif path == "/nolen-text":
            self.send_body(200, b"y" * n, length=False)
        elif path == "/echo":
            lines = [self.command + " " + self.path]
            lines += ["%s: %s" % (k, v) for k, v in self.headers.items()]
            out = ("\n".join(lines) + "\n\n").encode("latin-1") + received
            self.send_body(200, out)
        elif path == "/redirect":
            self.send_body(302, b"moved", extra=[("Location", "/text?len=3")])
        elif path == "/status":
            self.send_body(int(q["code"]), b"status")
        elif path == "/auth":
            import base64
            want = "Basic " + base64.b64encode(b"user:secret").decode()
            if self.headers.get("Authorization") == want:
                self.send_body(200, b"welcome")
            else:
                self.send_body(401, b"no", extra=[("WWW-Authenticate", 'Basic realm="t"')])
        elif path == "/slow":
            STOP.wait(120)  # never answers while the test runs
        elif path == "/stall":
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"z" * 10)
            self.wfile.flush()
            STOP.wait(120)
        else:
            self.send_body(404, b"not here")

    do_GET = do_POST = do_HEAD = do_PUT = handle_any


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def serve(context=None):
    srv = Server(("127.0.0.1", 0), Handler)
    if context:
        srv.socket = context.wrap_socket(srv.socket, server_side=True)
    threading.Thread(target=srv.serve_forever, daemon=True).start()
    return srv.server_address[1]


def tls(folder, name):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(os.path.join(folder, name + ".pem"), os.path.join(folder, name + ".key"))
    return ctx


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    make_certs(folder)
    ports = (serve(), serve(tls(folder, "good")), serve(tls(folder, "wrong")))
    # Ends at once, taking no lock: the test sends SIGTERM right after it
    # closes our stdin, and a handler that set STOP could interrupt the main
    # thread inside its own STOP.set() and wait for the lock it holds.
    signal.signal(signal.SIGTERM, lambda *a: os._exit(0))
    print("READY http=%d https=%d wrong=%d ca=%s" % (*ports, os.path.join(folder, "ca.pem")),
          flush=True)
    sys.stdin.read()  # the test's end closes our stdin
    os._exit(0)


if __name__ == "__main__":
    main()
