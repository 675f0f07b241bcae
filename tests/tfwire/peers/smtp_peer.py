#!/usr/bin/python3
"""SMTP test server (RFC 5321) on 127.0.0.1.

Arguments: output folder, and optionally "reject-rcpt" (550 to every RCPT),
"tls=FOLDER" (offer STARTTLS with a certificate for 127.0.0.1/localhost) or
"tls-wrong=FOLDER" (the same with a certificate for another host name).
Writes each message's data, dot-unstuffed, to <folder>/msg-<n>.eml and the
commands of the session to <folder>/msg-<n>.cmd before it acknowledges the
end of the data (and <folder>/msg-<n>.tls when the message came over TLS),
and the commands after the last message to <folder>/session-<n>.cmd before
it answers QUIT, so the files exist when the client's call returns.
A handshake that fails writes <folder>/tls-failed (the commands so far) and
then prints "TLS-FAILED".
Prints "READY port=<port>" (and "ca=<pem>" with a certificate); stops when
stdin closes.
"""
import os
import sys
import threading

import line_server

FOLDER = sys.argv[1]
REJECT_RCPT = "reject-rcpt" in sys.argv[2:]
TLS, CA = line_server.tls_context(sys.argv[2:])
COUNTER = [0]
LOCK = threading.Lock()


def serve(conn):
    f = conn.makefile("rb")
    conn.sendall(b"220 test.example ESMTP ready\r\n")
    commands = []
    helo = False
    secure = False
    sender = None
    rcpts = []
    while True:
        raw = f.readline()
        if not raw:
            break
        line = raw.decode("latin-1")
        commands.append(line)
        word = line[:4].upper()
        if word == "EHLO" and TLS and not secure:
            helo = True
            conn.sendall(b"250-test.example\r\n250-8BITMIME\r\n250 STARTTLS\r\n")
        elif word == "HELO" or word == "EHLO":
            helo = True
            conn.sendall(b"250 test.example\r\n")
        elif line.rstrip("\r\n").upper() == "STARTTLS" and TLS and not secure:
            conn.sendall(b"220 go ahead\r\n")
            try:
                conn = TLS.wrap_socket(conn, server_side=True)
            except Exception:
                with open(os.path.join(FOLDER, "tls-failed"), "w") as out:
                    out.write("".join(commands))
                print("TLS-FAILED", flush=True)
                break
            secure = True
            f = conn.makefile("rb")
            helo, sender, rcpts = False, None, []
        elif line.upper().startswith("MAIL FROM:<") and line.rstrip("\r\n").endswith(">") and helo:
            sender = line
            conn.sendall(b"250 OK\r\n")
        elif line.upper().startswith("RCPT TO:<") and line.rstrip("\r\n").endswith(">") and sender:
            if REJECT_RCPT:
                conn.sendall(b"550 no such user\r\n")
            else:
                rcpts.append(line)
                conn.sendall(b"250 OK\r\n")
        elif word == "DATA" and rcpts:
            conn.sendall(b"354 go ahead\r\n")
            data = bytearray()
            while True:
                l = f.readline()
                if not l or l == b".\r\n":
                    break
                if l.startswith(b"."):
                    l = l[1:]
                data += l
            with LOCK:
                COUNTER[0] += 1
                n = COUNTER[0]
            base = os.path.join(FOLDER, "msg-%d" % n)
            with open(base + ".eml.tmp", "wb") as out:
                out.write(bytes(data))
            with open(base + ".cmd.tmp", "w", encoding="latin-1") as out:
                out.write("".join(commands))
            if secure:
                open(base + ".tls", "w").close()
            os.rename(base + ".eml.tmp", base + ".eml")
            os.rename(base + ".cmd.tmp", base + ".cmd")
            commands = []
            sender, rcpts = None, []
            conn.sendall(b"250 queued\r\n")
        elif word == "QUIT":
            with LOCK:
                COUNTER[0] += 1
                n = COUNTER[0]
            with open(os.path.join(FOLDER, "session-%d.cmd" % n), "w", encoding="latin-1") as out:
                out.write("".join(commands))
            commands = []
            conn.sendall(b"221 bye\r\n")
            break
        elif word == "RSET":
            sender, rcpts = None, []
            conn.sendall(b"250 OK\r\n")
        else:
            conn.sendall(b"503 bad sequence\r\n")
    try:
        conn.close()
    except Exception:
        pass


if __name__ == "__main__":
    line_server.run(serve, "ca=" + CA if CA else "")
