#!/usr/bin/python3
"""Ends every descendant of a reaper (scripts/reaper.sh): reaper.py ROOT.

Asks them to end (SIGTERM) and kills what is left after five seconds; a package manager and what
it runs are left to finish first (ten minutes at most), since killed halfway they would leave the
system's packages broken; then whatever is left is ended the same way. The shell that started
this, between it and ROOT, and what that shell runs beside it are not counted.
"""
import os
import signal
import sys
import time

PACKAGE_MANAGERS = {"apt-get", "apt", "dpkg"}


def processes():
    """Every process that has not ended: pid -> (parent, name)."""
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                text = stat.read()
        except OSError:
            continue
        name = text[text.index("(") + 1:text.rindex(")")]
        state, parent = text[text.rindex(")") + 2:].split()[:2]
        if state != "Z":
            found[int(entry)] = (int(parent), name)
    return found


def descendants(root):
    """The descendants of root as {pid: spared}, without the shell that runs this one."""
    table = processes()
    mine = os.getpid()
    while table.get(mine, (root,))[0] not in (root, 0, 1):
        mine = table[mine][0]
    found = {}
    for pid in table:
        spared, up = False, pid
        while up in table and up not in (root, mine) and up > 1:
            spared = spared or table[up][1] in PACKAGE_MANAGERS
            up = table[up][0]
        if up == root and pid != root:
            found[pid] = spared
    return found


def settle(root, seconds, which):
    """Waits until no descendant of the kind which (spared or not; None for any) is left."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if not [pid for pid, spared in descendants(root).items() if which is None or spared == which]:
            return True
        time.sleep(0.1)
    return False


def end(root, which):
    for sign in (signal.SIGTERM, signal.SIGKILL):
        for pid, spared in descendants(root).items():
            if which is None or spared == which:
                try:
                    os.kill(pid, sign)
                except OSError:
                    pass
        if settle(root, 5, which):
            return


def main():
    root = int(sys.argv[1])
    end(root, False)
    settle(root, 600, None)
    end(root, None)


if __name__ == "__main__":
    main()
