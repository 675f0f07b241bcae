#!/usr/bin/python3
"""POP3 test server (RFC 1939, the login part) on 127.0.0.1.

Arguments: user password message-count. Accepts USER/PASS for that user,
answers STAT with the count, QUIT with +OK. Every command it receives is
printed as "CMD <line>" (PASS shown as given, for the test to check), and
"CLOSED" when a session ends with QUIT.
Every line is printed before the reply that lets the client go on, so the
lines come in the order the client caused them, however its connections
follow each other: a second connection's commands can only come after the
first one's "CLOSED".
Prints "READY port=<port>" first; stops when stdin closes.
"""
import sys
import threading

import line_server

USER, PASSWORD, COUNT = sys.argv[1], sys.argv[2], int(sys.argv[3])
LOCK = threading.Lock()


def say(line):
    with LOCK:
        print(line, flush=True)


def serve(conn):
    f = conn.makefile("rb")
    conn.sendall(b"+OK turfora test POP3 ready\r\n")
    user = None
    authed = False
    for raw in f:
        line = raw.decode("latin-1").rstrip("\r\n")
        say("CMD " + line)
        word, _, arg = line.partition(" ")
        word = word.upper()
        if word == "USER":
            user = arg
            conn.sendall(b"+OK\r\n")
        elif word == "PASS":
            if user == USER and arg == PASSWORD:
                authed = True
                conn.sendall(b"+OK logged in\r\n")
            else:
                conn.sendall(b"-ERR invalid login\r\n")
        elif word == "STAT" and authed:
            conn.sendall(b"+OK %d 4096\r\n" % COUNT)
        elif word == "QUIT":
            say("CLOSED")
            conn.sendall(b"+OK bye\r\n")
            break
        else:
            conn.sendall(b"-ERR\r\n")
    conn.close()


if __name__ == "__main__":
    line_server.run(serve)
