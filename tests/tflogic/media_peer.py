#!/usr/bin/python3
"""Loopback web server of the media tests: the paddock-photo index, the
tipster file and the comment service, over HTTP and HTTPS on 127.0.0.1.

Makes a certificate authority and a server certificate for 127.0.0.1 in the
folder given as the first argument and prints one line when ready:
    READY http=<port> https=<port> ca=<pem path>
Then reads commands on stdin, one per line, each answered with one line:
    INDEX <status> <hex body>     reply of /cgi-bin/zb5/pp.cgi?cmd=list
    TIPSTER <status> <full|cut> <hex body>
                                  reply of /cd-rom/zb5/yosou/tipster.txt; cut
                                  announces more bytes than it sends
    COMMENT <hex body>            reply of POST /cgi-bin/zb/tfhint5.cgi
    FOLDER <path>                 the comment reply, the tipster file and the
                                  photo index (status 200) from the files
                                  tfhint5.txt, tipster.txt and pp.txt of a
                                  folder, those of them that are there
    HOLD                          the next index request waits for GO
    GO                            lets a held index request answer
    WAITHELD                      answers once a held request has arrived
    REQS                          the requests: a count line, then per request
                                  method TAB path TAB query TAB body TAB
                                  scheme TAB check ("ok" or what is wrong)
Stops when stdin closes.
"""
import http.server
import os
import socketserver
import ssl
import subprocess
import sys
import threading
import urllib.parse

LOCK = threading.Condition()
REQUESTS = []
STATE = {"index": (404, b""), "tipster": (404, "full", b""), "comment": b"", "hold": False,
         "held": False, "go": False}


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certs(folder):
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
            "-subj", "/CN=turfora media test CA", "-keyout", "ca.key", "-out", "ca.pem",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=good",
            "-keyout", "good.key", "-out", "good.csr", cwd=folder)
    with open(os.path.join(folder, "good.ext"), "w") as f:
        f.write("subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n")
    openssl("x509", "-req", "-in", "good.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-days", "2", "-extfile", "good.ext", "-out", "good.pem", cwd=folder)


def luhn_ok(code):
    if len(code) != 10 or not code.isdigit():
        return False
    total = 0
    for i, ch in enumerate(reversed(code)):
        d = int(ch)
        if i % 2 == 1:
            d = d * 2 - 9 if d * 2 > 9 else d * 2
        total += d
    return total % 10 == 0


def check_comment(method, query, body, scheme):
    if method != "POST":
        return "method " + method
    if scheme != "https":
        return "scheme " + scheme
    if query:
        return "query in the address"
    terms = urllib.parse.parse_qsl(body.decode("latin-1"), keep_blank_values=True)
    names = [k for k, _ in terms]
    if names != ["cmd", "ver", "date", "code"]:
        return "terms " + ",".join(names)
    t = dict(terms)
    if t["cmd"] != "ZQZB5" or t["ver"] != "8":
        return "cmd or ver"
    if len(t["date"]) != 8 or not t["date"].isdigit():
        return "date " + t["date"]
    if not luhn_ok(t["code"]):
        return "code " + t["code"]
    return "ok"


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    scheme = "http"

    def log_message(self, *args):
        pass

    def reply(self, code, data, announced=None):
        self.send_response(code)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(data) if announced is None else announced))
        if announced is not None:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        self.wfile.write(data)
        self.wfile.flush()

    def handle_any(self):
        url = urllib.parse.urlsplit(self.path)
        n = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(n) if n else b""
        check = "ok"
        if url.path == "/cgi-bin/zb/tfhint5.cgi":
            check = check_comment(self.command, url.query, body, self.scheme)
        with LOCK:
            REQUESTS.append((self.command, url.path, url.query, body.decode("latin-1"), self.scheme, check))
            LOCK.notify_all()
        if url.path == "/cgi-bin/zb5/pp.cgi":
            with LOCK:
                if STATE["hold"]:
                    STATE["hold"] = False
                    STATE["held"] = True
                    LOCK.notify_all()
                    LOCK.wait_for(lambda: STATE["go"])
                    STATE["go"] = False
                status, data = STATE["index"]
            self.reply(status, data)
        elif url.path == "/cd-rom/zb5/yosou/tipster.txt":
            status, mode, data = STATE["tipster"]
            self.reply(status, data, len(data) + 100 if mode == "cut" else None)
        elif url.path == "/cgi-bin/zb/tfhint5.cgi":
            self.reply(200, STATE["comment"])
        else:
            self.reply(404, b"not here")

    do_GET = handle_any
    do_POST = handle_any


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


class TlsHandler(Handler):
    scheme = "https"


def command(line):
    words = line.split(" ")
    c = words[0]
    with LOCK:
        if c == "INDEX":
            STATE["index"] = (int(words[1]), bytes.fromhex(words[2] if len(words) > 2 else ""))
        elif c == "TIPSTER":
            STATE["tipster"] = (int(words[1]), words[2], bytes.fromhex(words[3] if len(words) > 3 else ""))
        elif c == "COMMENT":
            STATE["comment"] = bytes.fromhex(words[1] if len(words) > 1 else "")
        elif c == "FOLDER":
            folder = line[len("FOLDER "):]
            def read(name):
                path = os.path.join(folder, name)
                if not os.path.isfile(path):
                    return None
                with open(path, "rb") as f:
                    return f.read()
            comment, tipster, index = read("tfhint5.txt"), read("tipster.txt"), read("pp.txt")
            if comment is None and tipster is None and index is None:
                return "ERR"
            if comment is not None:
                STATE["comment"] = comment
            if tipster is not None:
                STATE["tipster"] = (200, "full", tipster)
            if index is not None:
                STATE["index"] = (200, index)
        elif c == "HOLD":
            STATE["hold"], STATE["held"], STATE["go"] = True, False, False
        elif c == "GO":
            STATE["go"] = True
            LOCK.notify_all()
        elif c == "WAITHELD":
            LOCK.wait_for(lambda: STATE["held"])
        elif c == "REQS":
            lines = [str(len(REQUESTS))] + ["\t".join(r) for r in REQUESTS]
            return "\n".join(lines)
        else:
            return "ERR"
    return "OK"


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    make_certs(folder)
    plain = Server(("127.0.0.1", 0), Handler)
    tls = Server(("127.0.0.1", 0), TlsHandler)
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(os.path.join(folder, "good.pem"), os.path.join(folder, "good.key"))
    tls.socket = ctx.wrap_socket(tls.socket, server_side=True)
    for s in (plain, tls):
        threading.Thread(target=s.serve_forever, daemon=True).start()
    print("READY http=%d https=%d ca=%s" % (plain.server_address[1], tls.server_address[1],
                                            os.path.join(folder, "ca.pem")), flush=True)
    for line in sys.stdin:
        print(command(line.rstrip("\n")), flush=True)
    with LOCK:
        STATE["go"] = True
        LOCK.notify_all()


if __name__ == "__main__":
    main()
