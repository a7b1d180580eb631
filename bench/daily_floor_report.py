#!/usr/bin/env python3
"""What bench/daily_floor.sh prints from its rounds and traces.

  daily_floor_report.py ratios LABEL ROUND.json...
      each side's median time over the rounds, and the program's ratio to each
      yardstick: the median of the rounds' ratios, with their quartiles.
  daily_floor_report.py count TRACE
      the number of system calls in a trace (strace -f -o).
  daily_floor_report.py calls NAME=TRACE...
      the system calls of each trace (strace -f -o), by kind and by name.
"""
import json
import re
import statistics
import sys

PROGRAM = "yulegram"
WRAPPER = "env alone"


def round_medians(path):
    return {r["command"]: r["median"] for r in json.load(open(path))["results"]}


def quartiles(values):
    if len(values) < 2:
        return values[0], values[0], values[0]
    return tuple(statistics.quantiles(values, n=4, method="inclusive"))


def ratios(label, paths):
    rounds = [round_medians(p) for p in paths]
    sides = sorted(rounds[0], key=lambda s: (s != PROGRAM, s == WRAPPER))
    ms = {s: statistics.median(r[s] for r in rounds) * 1000 for s in sides}
    print(f"{label}: " + ", ".join(f"{s} {ms[s]:.2f} ms" for s in sides))
    wrapper = ms.get(WRAPPER, 0.0)
    for other in sides:
        if other in (PROGRAM, WRAPPER):
            continue
        low, mid, high = quartiles([r[PROGRAM] / r[other] for r in rounds])
        line = f"  {PROGRAM} / {other}: {mid:.3f} (quartiles {low:.3f} to {high:.3f})"
        if wrapper:
            bare = (ms[PROGRAM] - wrapper) / (ms[other] - wrapper)
            line += f"; {bare:.3f} with env alone's {wrapper:.2f} ms taken off both"
        print(line)


# One call of a trace: its pid, name, arguments and result. A call that the calls
# of another process cut in two is counted where it starts ("<unfinished ...>"); its
# "<... resumed>" line, the signals ("---") and the exits ("+++") are no calls.
CALL = re.compile(r"^(\d+)\s+(\w+)\((.*?)(?:\) += (\S+).*| <unfinished \.\.\.>)$")
RESUMED = re.compile(r"^(\d+)\s+<\.\.\. (\w+) resumed>.*\) += (\S+)")
FD_FIRST = {"read", "pread64", "write", "close", "newfstatat", "fstat", "fgetxattr", "getdents64",
            "fcntl", "flock", "fchown", "fchmod", "fsync", "fdatasync", "ftruncate", "lseek",
            "ioctl", "openat", "renameat", "renameat2", "linkat"}
CLONES = {"clone", "clone3", "fork", "vfork"}
START = {"execve", "brk", "mmap", "munmap", "mprotect", "arch_prctl", "set_tid_address",
         "set_robust_list", "rseq", "prlimit64", "access", "exit_group", "futex"}
(START_END, CLOCK, ZONE, WALK, FOLDERS, ACLS, LISTINGS, FILES, NEW_FILE, FORK, OUTPUT, SIGNALS,
 IDENTITY, OTHER) = range(14)
KINDS = {
    START_END: "process start and end: exec, the loader and libraries, memory, exit",
    CLOCK: "libfaketime's clock in /dev/shm",
    ZONE: "the time zone (/etc/localtime)",
    WALK: "the walk: O_PATH opens, their fstats and closes",
    FOLDERS: "folders opened for their ACLs or entries, their fstats and closes",
    ACLS: "ACL reads (getxattr, fgetxattr)",
    LISTINGS: "folder listings (getdents64)",
    FILES: "files opened for their bytes: opens, fstats, flags, reads, closes",
    NEW_FILE: "the new file: create, lock, owner, mode, write, fsync, link, rename",
    FORK: "another process: pipe, clone, wait, the pipe's reads and writes",
    OUTPUT: "standard output and the terminal",
    SIGNALS: "signal dispositions and mask",
    IDENTITY: "identity and randomness (geteuid, getpid, getrandom)",
    OTHER: "other",
}


def kind_of_open(path, flags):
    if ".so" in path or path.startswith("/etc/ld.so"):
        return START_END
    if path.startswith("/dev/shm/"):
        return CLOCK
    if path == "/etc/localtime":
        return ZONE
    if "O_PATH" in flags:
        return WALK
    if path == "/dev/tty":
        return OUTPUT
    if "O_CREAT" in flags or "O_TMPFILE" in flags:
        return NEW_FILE
    if "O_DIRECTORY" in flags:
        return FOLDERS
    return FILES


class Trace:
    """The calls of one trace by kind and by name. Each process's handles are
    followed from their opens (a clone's child gets a copy of its parent's), so
    that a read, an fstat or a close counts with what its handle was opened for."""

    def __init__(self, path):
        self.kinds = [0] * len(KINDS)
        self.names = {}
        self.pids = set()
        self.fds = {}
        self.cut = {}  # pid -> (name, kind) of a call whose result comes later
        for line in open(path, errors="replace"):
            self.take(line.rstrip("\n"))

    def take(self, line):
        resumed = RESUMED.match(line)
        if resumed:
            pid = int(resumed[1])
            name, kind = self.cut.pop(pid, (None, None))
            if name == resumed[2]:
                self.result(pid, name, resumed[3], kind)
            return
        call = CALL.match(line)
        if call:
            pid, name = int(call[1]), call[2]
            self.pids.add(pid)
            self.names[name] = self.names.get(name, 0) + 1
            self.kinds[self.kind(pid, name, call[3], call[4] or "")] += 1

    def result(self, pid, name, result, kind):
        """What a call's result gives: an open's handle, a clone's child."""
        if result == "":
            self.cut[pid] = (name, kind)
        elif not result.isdigit():
            return
        elif name in CLONES:
            child = int(result)
            self.fds[child] = {**self.fds.setdefault(pid, {}), **self.fds.get(child, {})}
        else:
            self.fds.setdefault(pid, {})[int(result)] = kind

    def kind(self, pid, name, args, result):
        own = self.fds.setdefault(pid, {})
        first = args.split(",", 1)[0].strip()
        fd_kind = own.get(int(first)) if first.isdigit() else None
        if name in ("openat", "open"):
            path = re.search(r'"([^"]*)"', args)
            kind = kind_of_open(path[1] if path else "", args)
            self.result(pid, name, result, kind)
            return kind
        if name in ("pipe2", "pipe"):
            for fd in re.findall(r"\d+", args.split("]")[0]):
                own[int(fd)] = FORK
            return FORK
        if name in CLONES:
            self.result(pid, name, result, FORK)
            return FORK
        if name == "wait4":
            return FORK
        if (name == "mmap" and "MAP_SHARED" in args) or "/dev/shm/" in args:
            return CLOCK
        if name in ("getxattr", "fgetxattr", "lgetxattr"):
            return ACLS
        if name == "getdents64":
            return LISTINGS
        if name == "fcntl" and "F_DUPFD" in args and fd_kind is not None and result.isdigit():
            own[int(result)] = fd_kind
        if name in ("linkat", "renameat", "renameat2", "rename", "fsync", "fdatasync"):
            return NEW_FILE
        if name in ("rt_sigaction", "rt_sigprocmask"):
            return SIGNALS
        if name in ("geteuid", "getuid", "getpid", "getrandom", "getegid", "getgid"):
            return IDENTITY
        if name in FD_FIRST and fd_kind is not None:
            if name == "close":
                own.pop(int(first), None)
            return fd_kind
        if name in FD_FIRST and first in ("0", "1", "2"):
            return OUTPUT
        if name in START:
            return START_END
        return OTHER


def calls(pairs):
    traces = [(n, Trace(t)) for n, t in (p.split("=", 1) for p in pairs)]
    width = max(len(k) for k in KINDS.values())
    head = "".join(f"{n:>12}" for n, _ in traces)
    print(f"  {'by kind':<{width}}{head}")
    for i, kind in KINDS.items():
        counts = [t.kinds[i] for _, t in traces]
        if any(counts):
            print(f"  {kind:<{width}}" + "".join(f"{c:>12}" for c in counts))
    print(f"  {'all of them (in how many processes)':<{width}}" +
          "".join(f"{f'{sum(t.kinds)} ({len(t.pids)})':>12}" for _, t in traces))
    every = sorted({n for _, t in traces for n in t.names},
                   key=lambda n: (-traces[0][1].names.get(n, 0), n))
    print(f"  {'by name':<{width}}{head}")
    for name in every:
        print(f"  {name:<{width}}" + "".join(f"{t.names.get(name, 0):>12}" for _, t in traces))


def main(argv):
    if len(argv) >= 3 and argv[0] == "ratios":
        ratios(argv[1], argv[2:])
    elif len(argv) == 2 and argv[0] == "count":
        print(sum(Trace(argv[1]).kinds))
    elif len(argv) >= 2 and argv[0] == "calls":
        calls(argv[1:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
