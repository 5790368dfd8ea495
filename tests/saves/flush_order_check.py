#!/usr/bin/env python3
"""Watches the system calls of one real save from outside the program (strace) and checks the
order in which each file of the player's data reaches the device: its last write, then its flush
under the temporary name, then the rename over its own name, then the flush of its folder.

Usage: flush_order_check.py TEST_BINARY [TEST_FILTER]
The test binary runs the given gtest case (by default the one that writes config.dat,
save000.sav and a save), traced with its threads. Exit 0: every file was flushed in order;
1: a step is missing or out of order; 77: strace is missing or cannot trace here.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

DEFAULT_FILTER = "SaveSlotsTest.EveryFileOfThePlayerReachesTheDeviceBeforeAndAfterItsRename"
# The files the traced case puts in place, each of which must be seen.
EXPECTED = ["config.dat", "save000.sav", "save001.dat.new", "save001.sav", "save001.dat"]
CALLS = "openat,open,write,pwrite64,writev,fsync,fdatasync,rename,renameat,renameat2,close"

LINE = re.compile(r"^(\d+)\s+(.*)$")
CALL = re.compile(r"^(\w+)\((.*)$")
RESUMED = re.compile(r"^<\.\.\. (\w+) resumed>(.*)$")
RESULT = re.compile(r"\)\s+=\s+(-?\d+)")
FD_PATH = re.compile(r"^(\d+)<([^>]*)>")
STRING = re.compile(r'"((?:[^"\\]|\\.)*)"')


def unescape(s):
    return bytes(s, "utf-8").decode("unicode_escape").encode("latin-1").decode("utf-8", "replace")


def parse(trace_path):
    """The completed calls in the order they returned: (index, name, args text, result)."""
    pending = {}
    events = []
    with open(trace_path, encoding="utf-8", errors="replace") as f:
        for raw in f:
            m = LINE.match(raw.rstrip("\n"))
            if not m:
                continue
            pid, body = m.group(1), m.group(2)
            r = RESUMED.match(body)
            if r:
                name, rest = r.group(1), r.group(2)
                start = pending.pop((pid, name), "")
                body_args, tail = start, rest
            else:
                c = CALL.match(body)
                if not c:
                    continue
                name, rest = c.group(1), c.group(2)
                if rest.endswith("<unfinished ...>"):
                    pending[(pid, name)] = rest[: -len("<unfinished ...>")]
                    continue
                body_args, tail = rest, rest
            res = RESULT.search(tail)
            if not res:
                continue
            events.append((len(events), name, body_args, int(res.group(1))))
    return events


def fd_path(args):
    m = FD_PATH.match(args.strip())
    return m.group(2) if m else None


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    binary = sys.argv[1]
    test_filter = sys.argv[2] if len(sys.argv) > 2 else DEFAULT_FILTER
    strace = shutil.which("strace")
    if not strace:
        print("strace is not installed")
        return 77
    if subprocess.run([strace, "-o", os.devnull, "true"], capture_output=True).returncode != 0:
        print("strace cannot trace here")
        return 77
    with tempfile.TemporaryDirectory() as work:
        trace = os.path.join(work, "trace")
        env = dict(os.environ)
        # LeakSanitizer stops the program's threads with ptrace itself, which a traced program cannot.
        env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
        run = subprocess.run(
            [strace, "-f", "-y", "-qq", "-s", "4096", "-e", "trace=" + CALLS, "-o", trace, binary,
             "--gtest_filter=" + test_filter],
            env=env, capture_output=True, text=True)
        if run.returncode != 0 or "[  PASSED  ] 1 test" not in run.stdout:
            print(run.stdout[-4000:], run.stderr[-4000:])
            print("the traced test did not pass")
            return 1
        events = parse(trace)

    last_write = {}  # path -> index of the last write to it
    synced = {}  # path -> index of its flush after its last write
    folder_syncs = []  # (index, path flushed)
    renames = []  # (index, from, to, flushed before it)
    for index, name, args, result in events:
        if result < 0:
            continue
        if name in ("write", "pwrite64", "writev"):
            p = fd_path(args)
            if p:
                last_write[p] = index
                synced.pop(p, None)
        elif name in ("fsync", "fdatasync"):
            p = fd_path(args)
            if p:
                synced[p] = index
                folder_syncs.append((index, p))
        elif name in ("rename", "renameat", "renameat2"):
            names = [unescape(s) for s in STRING.findall(args)]
            if len(names) >= 2:
                src, dst = (os.path.realpath(n) for n in names[:2])
                renames.append((index, src, dst, src in last_write and src in synced))
                # The bytes go with the name.
                for table in (last_write, synced):
                    if src in table:
                        table[dst] = table.pop(src)

    failures = []
    seen = set()
    for index, src, dst, flushed in renames:
        base = os.path.basename(dst)
        if base not in EXPECTED:
            continue
        seen.add(base)
        if not flushed:
            failures.append(f"{base}: {src} not written and flushed after its last write before the rename")
        folder = os.path.dirname(dst)
        if not any(i > index and p == folder for i, p in folder_syncs):
            failures.append(f"{base}: the folder {folder} not flushed after the rename")
    for base in EXPECTED:
        if base not in seen:
            failures.append(f"{base}: never renamed into place")
    for f in failures:
        print("FAIL", f)
    if not failures:
        print("ok:", ", ".join(EXPECTED), "each flushed under its temporary name, renamed, its folder flushed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
