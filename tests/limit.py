#!/usr/bin/python3
"""Runs one test within a time limit: limit.py SECONDS COMMAND [ARGUMENT...].

First, what the test needs (MOSAICDRIFT_NEEDS: the programs it starts, by their names on PATH,
and "root" for a test that only root can run) is looked for. Where something is missing, the test
is skipped (status 77), with a line that says what, as a distribution's build without a display or
the desktops' tools runs the tests; under ./test.sh, which installs everything
(MOSAICDRIFT_EVERY_TOOL), a missing program fails the test instead.

The test runs as a child of this process, which reaps everything the test starts: what leaves the
test's session (a bus daemon, a wine server) comes back to this process instead of to a reaper
further up, and is reaped as soon as it ends, as init would. At the limit it says so with the
command, asks the test to end (SIGTERM, which a script's clean-up hears), and ends whatever of the
test is left five seconds later; when the test ends on its own, whatever it left running ends too,
so that the next test meets nothing of it. The status is the test's own, or 1 at the limit.
"""
import ctypes
import os
import shutil
import signal
import sys
import time

# The checkout is left as it is: no compiled copy of the module is written beside it.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
import reaper  # noqa: E402

PR_SET_CHILD_SUBREAPER = 36
# What a test that is skipped ends with (the tests' SKIP_RETURN_CODE).
SKIPPED = 77
# How often the children are looked at: what ends is reaped within this.
LOOK = 0.02


def reap_until(test, deadline):
    """Reaps every child that ends until the test has; its status, or None at the deadline."""
    while time.monotonic() < deadline:
        try:
            pid, status = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return 1
        if pid == test:
            return os.waitstatus_to_exitcode(status)
        if pid == 0:
            time.sleep(LOOK)
    return None


def missing_needs():
    """What the test needs that this machine lacks: programs not on PATH, and root."""
    missing = []
    for need in os.environ.get("MOSAICDRIFT_NEEDS", "").split():
        if need == "root":
            if os.geteuid() != 0:
                missing.append("root")
        elif shutil.which(need) is None:
            missing.append(need)
    return missing


def main():
    seconds = float(sys.argv[1])
    command = sys.argv[2:]
    if missing := missing_needs():
        what = ", ".join(missing)
        if os.environ.get("MOSAICDRIFT_EVERY_TOOL"):
            sys.exit(f"limit: {' '.join(command)} needs {what}, which this machine lacks")
        print(f"skipped: the test needs {what}, which this machine lacks (./test.sh installs every tool)",
              flush=True)
        sys.exit(SKIPPED)
    if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        sys.exit("limit: " + os.strerror(ctypes.get_errno()))
    # Python ignores SIGPIPE; the test gets the default a shell gives, so that the writer of a
    # pipe whose reader has ended (`tr ... | head -c 1`) ends quietly, as it would outside.
    test = os.posix_spawnp(command[0], command, os.environ, setsigdef=(signal.SIGPIPE,))
    # A stop request to this process is the test's.
    def pass_on(number, frame):
        try:
            os.kill(test, number)
        except ProcessLookupError:
            pass

    for sign in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sign, pass_on)
    status = reap_until(test, time.monotonic() + seconds)
    if status is None:
        print(f"limit: {' '.join(command)} did not end within {seconds:g} s; it is ended with all it started",
              file=sys.stderr, flush=True)
        pass_on(signal.SIGTERM, None)
        reap_until(test, time.monotonic() + 5)
        status = 1
    # What is left of the test, its own children and what came back to this process, ends now.
    reaper.end(os.getpid(), None)
    try:
        while os.waitpid(-1, os.WNOHANG)[0] > 0:
            pass
    except ChildProcessError:
        pass
    sys.exit(status if status >= 0 else 128 - status)


if __name__ == "__main__":
    main()
