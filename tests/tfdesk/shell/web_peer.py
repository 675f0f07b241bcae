#!/usr/bin/python3
"""Loopback web server of the main program's tests: the update list, the
home page and whatever a test puts at a path, over HTTP on 127.0.0.1.

Prints one line when ready:
    READY http=<port>
Then reads commands on stdin, one per line, each answered with one line:
    SET <path> <status> <hex body>   the reply at the path
    BIG <path> <bytes>               a 200 reply of that many bytes ("x")
    REQS                             the paths asked for, in order: a count
                                     line, then one path a line
Any other path answers 404. Stops when stdin closes.
"""
import http.server
import socketserver
import sys
import threading

LOCK = threading.Lock()
REPLIES = {}
REQUESTS = []


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        path = self.path.split("?")[0]
        with LOCK:
            REQUESTS.append(path)
            status, body = REPLIES.get(path, (404, b"not here"))
        self.send_response(status)
        self.send_header("Content-Type", "text/html; charset=Shift_JIS" if path.endswith("/") else "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def command(line):
    words = line.split(" ")
    with LOCK:
        if words[0] == "SET":
            REPLIES[words[1]] = (int(words[2]), bytes.fromhex(words[3] if len(words) > 3 else ""))
        elif words[0] == "BIG":
            REPLIES[words[1]] = (200, b"x" * int(words[2]))
        elif words[0] == "REQS":
            return "\n".join([str(len(REQUESTS))] + REQUESTS)
        else:
            return "ERR"
    return "OK"


def main():
    server = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("READY http=%d" % server.server_address[1], flush=True)
    for line in sys.stdin:
        print(command(line.rstrip("\n")), flush=True)


if __name__ == "__main__":
    main()
