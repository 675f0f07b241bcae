#!/usr/bin/python3
"""FTP test server (pyftpdlib) on 127.0.0.1.

Serves the folder given as the first argument to the user "user" with the
password "secret" (full rights), on an ephemeral port, and prints
    READY port=<port>
Stops on SIGTERM or when stdin closes.
"""
import logging
import os
import signal
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import ThreadedFTPServer


def main():
    logging.disable(logging.CRITICAL)
    root = sys.argv[1]
    auth = DummyAuthorizer()
    auth.add_user("user", "secret", root, perm="elradfmwMT")
    handler = FTPHandler
    handler.authorizer = auth
    handler.masquerade_address = None
    handler.passive_ports = None
    handler.auth_failed_timeout = 0.01
    server = ThreadedFTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, kwargs={"handle_exit": False},
                     daemon=True).start()
    signal.signal(signal.SIGTERM, lambda *a: os._exit(0))
    print("READY port=%d" % server.address[1], flush=True)
    sys.stdin.read()
    os._exit(0)


if __name__ == "__main__":
    main()
