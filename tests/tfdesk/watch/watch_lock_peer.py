#!/usr/bin/python3
"""Another program adding an entry to the user's watch list under the
list's lock file, for the watch list tests.

    watch_lock_peer.py <user folder> <the entry's 25 bytes in hex>

Takes kcheckdt.lck (flock), reads kcheckdt.dat and prints READY. Then it
waits until another process opens the lock file to take the lock, or until
the list changes under it (a writer that takes no lock), writes what it read with the entry
after it in place of the list, prints DONE and lets the lock go.
"""
import fcntl
import os
import sys
import time


def opened_elsewhere(lock):
    """True when another process has the lock file open: one about to take
    the lock, which asks for it without blocking until its wait is over."""
    me = os.fstat(lock.fileno())
    for pid in os.listdir("/proc"):
        if not pid.isdigit() or int(pid) == os.getpid():
            continue
        try:
            fds = os.listdir(f"/proc/{pid}/fd")
        except OSError:
            continue
        for fd in fds:
            try:
                st = os.stat(f"/proc/{pid}/fd/{fd}")
            except OSError:
                continue
            if (st.st_dev, st.st_ino) == (me.st_dev, me.st_ino):
                return True
    return False


def main():
    folder, entry = sys.argv[1], bytes.fromhex(sys.argv[2])
    lock = open(os.path.join(folder, "kcheckdt.lck"), "a+")
    fcntl.flock(lock, fcntl.LOCK_EX)
    path = os.path.join(folder, "kcheckdt.dat")
    with open(path, "rb") as f:
        before = f.read()
    print("READY", flush=True)
    # The other side shows itself by opening the lock file to take it, or by
    # writing without the lock (then this write loses its change, as two
    # writers do); 30 s at most.
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        if opened_elsewhere(lock):
            break
        with open(path, "rb") as f:
            if f.read() != before:
                break
        time.sleep(0.005)
    tmp = path + ".peer"
    with open(tmp, "wb") as f:
        f.write(before + entry)
    os.replace(tmp, path)
    print("DONE", flush=True)
    lock.close()
    sys.stdin.read()


if __name__ == "__main__":
    main()
