#!/usr/bin/python3
"""POP3 test server (RFC 1939, the login part; RFC 2449 CAPA; RFC 2595 STLS)
on 127.0.0.1.

Arguments: user password message-count, then any of
  tls=FOLDER        offer STLS with a certificate for 127.0.0.1/localhost
  tls-wrong=FOLDER  offer STLS with a certificate for another host name
  no-capa           answer CAPA with -ERR (a server older than CAPA)
Accepts USER/PASS for that user, answers STAT with the count, QUIT with +OK.
Every command it receives is printed as "CMD <line>" (PASS shown as given,
for the test to check), "TLS" once a STLS handshake succeeded and
"TLS-FAILED" when it did not, and "CLOSED" when a session ends with QUIT.
Every line is printed before the reply that lets the client go on, so the
lines come in the order the client caused them, however its connections
follow each other: a second connection's commands can only come after the
first one's "CLOSED".
Prints "READY port=<port>" (and "ca=<pem>" with a certificate) first; stops
when stdin closes.
"""
import sys
import threading

import line_server

USER, PASSWORD, COUNT = sys.argv[1], sys.argv[2], int(sys.argv[3])
OPTIONS = sys.argv[4:]
NO_CAPA = "no-capa" in OPTIONS
TLS, CA = line_server.tls_context(OPTIONS)
LOCK = threading.Lock()


def say(line):
    with LOCK:
        print(line, flush=True)


def serve(conn):
    f = conn.makefile("rb")
    conn.sendall(b"+OK turfora test POP3 ready\r\n")
    user = None
    authed = False
    secure = False
    while True:
        raw = f.readline()
        if not raw:
            break
        line = raw.decode("latin-1").rstrip("\r\n")
        say("CMD " + line)
        word, _, arg = line.partition(" ")
        word = word.upper()
        if word == "CAPA" and not NO_CAPA:
            caps = b"+OK\r\nUSER\r\n"
            if TLS and not secure:
                caps += b"STLS\r\n"
            conn.sendall(caps + b".\r\n")
        elif word == "STLS" and TLS and not secure:
            conn.sendall(b"+OK begin TLS\r\n")
            try:
                conn = TLS.wrap_socket(conn, server_side=True)
            except Exception:
                say("TLS-FAILED")
                break
            say("TLS")
            secure = True
            f = conn.makefile("rb")
            user, authed = None, False
        elif word == "USER":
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
    try:
        conn.close()
    except Exception:
        pass


if __name__ == "__main__":
    line_server.run(serve, "ca=" + CA if CA else "")
