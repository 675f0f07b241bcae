#!/usr/bin/python3
"""Another program adding an entry to the user's watch list under the
list's lock file, for the watch list tests.

    watch_lock_peer.py <user folder> <the entry's 25 bytes in hex>

Takes kcheckdt.lck (flock), reads kcheckdt.dat and prints READY. Then it
waits until another process waits for the lock, or until the list changes
under it (a writer that takes no lock), writes what it read with the entry
after it in place of the list, prints DONE and lets the lock go.
"""
import fcntl
import os
import sys
import time


def waiting_for(inode):
    """True when /proc/locks shows a process blocked on the file."""
    with open("/proc/locks") as f:
        for line in f:
            fields = line.split()
            if "->" not in fields:
                continue
            rest = fields[fields.index("->") + 1:]
            if len(rest) >= 5 and rest[4].endswith(":" + str(inode)):
                return True
    return False


def main():
    folder, entry = sys.argv[1], bytes.fromhex(sys.argv[2])
    lock = open(os.path.join(folder, "kcheckdt.lck"), "a+")
    fcntl.flock(lock, fcntl.LOCK_EX)
    path = os.path.join(folder, "kcheckdt.dat")
    with open(path, "rb") as f:
        before = f.read()
    inode = os.fstat(lock.fileno()).st_ino
    print("READY", flush=True)
    # The other side shows itself by waiting, or by writing without the lock
    # (then this write loses its change, as two writers do); 30 s at most.
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        if waiting_for(inode):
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
