"""The accept loop of the loopback line-protocol peers (POP3, SMTP).

run(serve) listens on an ephemeral port of 127.0.0.1, hands every connection
to serve(conn) in a thread of its own, prints "READY port=<port>" and runs
until stdin closes or SIGTERM comes.
"""
import os
import signal
import socket
import sys
import threading


def run(serve):
    srv = socket.socket()
    srv.bind(("127.0.0.1", 0))
    srv.listen(8)

    def accept():
        while True:
            conn, _ = srv.accept()
            threading.Thread(target=serve, args=(conn,), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    signal.signal(signal.SIGTERM, lambda *a: os._exit(0))
    print("READY port=%d" % srv.getsockname()[1], flush=True)
    sys.stdin.read()
    os._exit(0)
