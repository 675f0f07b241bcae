"""The accept loop of the loopback line-protocol peers (POP3, SMTP).

run(serve) listens on an ephemeral port of 127.0.0.1, hands every connection
to serve(conn) in a thread of its own, prints "READY port=<port>" (and the
extra words given) and runs until stdin closes or SIGTERM comes.

tls_context(option) makes the certificates of a "tls=FOLDER" or
"tls-wrong=FOLDER" argument (a test authority and a server certificate for
127.0.0.1 and localhost, or for another host name) and answers the server
context and the authority's file, or (None, None) without such an argument.
"""
import os
import signal
import socket
import sys
import threading


def tls_context(args):
    import ssl
    import http_peer
    for a in args:
        for key, name in (("tls=", "good"), ("tls-wrong=", "wrong")):
            if a.startswith(key):
                folder = a[len(key):]
                os.makedirs(folder, exist_ok=True)
                http_peer.make_certs(folder)
                ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
                ctx.load_cert_chain(os.path.join(folder, name + ".pem"), os.path.join(folder, name + ".key"))
                return ctx, os.path.join(folder, "ca.pem")
    return None, None


def run(serve, extra=""):
    srv = socket.socket()
    srv.bind(("127.0.0.1", 0))
    srv.listen(8)

    def accept():
        while True:
            conn, _ = srv.accept()
            threading.Thread(target=serve, args=(conn,), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    signal.signal(signal.SIGTERM, lambda *a: os._exit(0))
    print(("READY port=%d " % srv.getsockname()[1] + extra).strip(), flush=True)
    sys.stdin.read()
    os._exit(0)
