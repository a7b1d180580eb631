#!/usr/bin/env python3
"""Stress loop for the end-of-run key prompt.

Runs `yulegram ansi` in a folder without YULCFG.DAT (a failing run that ends
at "Hit any key to return to system") on a pseudo-terminal, again and again,
with keys typed at random moments before, during and after the prompt's pause,
window-size changes now and then, and the machine loaded by busy processes.
Each run must show the prompt within 8 s and end within 3 s of a key typed
once the program sits in its key wait. Anything else is printed with what the
process was doing.

  python3 scripts/prompt_stress.py [--binary build/yulegram] [--seconds 60]
      [--load N] [--faketime] [--comspec-missing] [--aim-pause-end]

Bounded in time; the busy processes end with it.
"""
import argparse
import fcntl
import glob
import os
import random
import select
import signal
import struct
import sys
import tempfile
import termios
import time



def elf_kind(path):
    """The bytes of an ELF file that say what it runs on: class, byte order, machine."""
    try:
        with open(path, "rb") as f:
            header = f.read(20)
    except OSError:
        return None
    return header[4:6] + header[18:20] if len(header) == 20 else None


def faketime_library():
    """The libfaketime.so.1 of the host's own architecture (of this interpreter's ELF kind)."""
    own = elf_kind("/proc/self/exe")
    for pattern in ("/usr/lib/*/faketime/libfaketime.so.1", "/usr/lib64/faketime/libfaketime.so.1",
                    "/usr/lib/faketime/libfaketime.so.1"):
        for path in sorted(glob.glob(pattern)):
            if own is not None and elf_kind(path) == own:
                return path
    sys.exit("no libfaketime.so.1 for this machine's architecture (apt-get install faketime)")


PROMPT = b"Hit any key to return to system"
INPUT_WAIT_CALLS = {0, 7, 23, 270, 271}  # read, poll, select, pselect6, ppoll

KEYS = [b"x", b"\r", b" ", b"\x1b[A", b"\x1bOP", b"\x1b", b"\xc3\xa9", b"\x1b[1;5D"]


def set_size(fd, rows, cols):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))


def sleeps_in_input_wait(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
        with open(f"/proc/{pid}/syscall") as f:
            call = int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        return False
    return state == "S" and call in INPUT_WAIT_CALLS


def describe(pid, master):
    out = []
    for name in ("stat", "wchan", "syscall", "stack"):
        try:
            with open(f"/proc/{pid}/{name}") as f:
                out.append(f"{name}: {f.read().strip()}")
        except OSError as e:
            out.append(f"{name}: ({e})")
    try:
        attrs = termios.tcgetattr(master)
        lflag = attrs[3]
        out.append(f"icanon={bool(lflag & termios.ICANON)} echo={bool(lflag & termios.ECHO)} "
                   f"vmin={attrs[6][termios.VMIN]} vtime={attrs[6][termios.VTIME]}")
    except termios.error as e:
        out.append(f"termios: {e}")
    return "\n    ".join(out)


class Run:
    def __init__(self, args, folder, rng):
        self.rng = rng
        self.aim = args.aim_pause_end
        self.lone_esc_at = None
        self.master, slave = os.openpty()
        set_size(self.master, 25, 80)
        attrs = termios.tcgetattr(slave)
        attrs[0] |= termios.ICRNL | termios.IXON
        attrs[1] |= termios.OPOST | termios.ONLCR
        attrs[3] |= termios.ICANON | termios.ECHO | termios.ISIG | termios.IEXTEN
        termios.tcsetattr(slave, termios.TCSANOW, attrs)
        env = dict(os.environ, TERM="xterm")
        env.pop("COMSPEC", None)
        if args.faketime:
            env.update(LD_PRELOAD=faketime_library(), FAKETIME="@1992-12-22 12:00:00")
            # A sanitizer build refuses to start behind a preloaded library otherwise.
            asan = env.get("ASAN_OPTIONS", "")
            env["ASAN_OPTIONS"] = asan + (":" if asan else "") + "verify_asan_link_order=0"
        if args.comspec_missing:
            env["COMSPEC"] = os.path.join(folder, "no-such-interpreter")
        self.start = time.monotonic()
        self.pid = os.fork()
        if self.pid == 0:
            try:
                os.setsid()
                fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
                for fd in (0, 1, 2):
                    os.dup2(slave, fd)
                os.closerange(3, 1 << 16)
                os.chdir(folder)
                os.execve(args.binary, [args.binary, "ansi"], env)
            finally:
                os._exit(127)
        os.close(slave)
        os.set_blocking(self.master, False)
        self.output = b""
        self.prompt_at = None
        self.sent = []  # (time since start, bytes)
        self.status = None

    def now(self):
        return time.monotonic() - self.start

    def pump(self, timeout):
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return
        try:
            data = os.read(self.master, 65536)
        except OSError:
            return
        self.output += data
        if b"\x1b[6n" in data:
            self.type(b"\x1b[24;1R")
        if self.prompt_at is None and PROMPT in self.output:
            self.prompt_at = self.now()

    def type(self, data):
        try:
            os.write(self.master, data)
        except OSError:
            pass

    def reaped(self):
        if self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid == self.pid:
                self.status = status
        return self.status is not None

    def key(self):
        k = self.rng.choice(KEYS)
        if k == b"\x1b" and self.rng.random() < 0.5:
            # A sequence split across two writes, its rest late.
            self.type(k)
            time.sleep(self.rng.uniform(0, 0.08))
            k = b"[B"
        self.sent.append((round(self.now(), 3), k))
        self.type(k)

    def drive(self):
        """None when the run behaved, otherwise what went wrong."""
        early = [self.rng.uniform(0, 0.25) for _ in range(self.rng.randint(0, 3))]
        around = [self.rng.uniform(-0.05, 0.4) for _ in range(self.rng.randint(0, 3))]
        if self.aim:
            # A lone Esc in the pause's last moments: its rest is still awaited
            # when the pause ends.
            self.lone_esc_at = self.rng.uniform(0.09, 0.15)
        winch = self.rng.uniform(0, 0.6) if self.rng.random() < 0.3 else None
        while self.prompt_at is None:
            if self.now() > 8:
                return "no prompt within 8 s"
            if self.reaped():
                return "ended before the prompt"
            while early and self.now() >= early[0]:
                early.pop(0)
                self.key()
            if winch is not None and self.now() >= winch:
                set_size(self.master, self.rng.randint(24, 40), self.rng.randint(80, 132))
                winch = None
            self.pump(0.005)
            early.sort()
        around.sort()
        deadline = self.prompt_at + 8
        final_at = None
        while not self.reaped():
            t = self.now() - self.prompt_at
            while around and t >= around[0]:
                around.pop(0)
                self.key()
            if self.lone_esc_at is not None and t >= self.lone_esc_at:
                self.lone_esc_at = None
                self.sent.append((round(self.now(), 3), b"\x1b"))
                self.type(b"\x1b")
            if winch is not None and self.now() >= winch:
                set_size(self.master, self.rng.randint(24, 40), self.rng.randint(80, 132))
                winch = None
            if (final_at is None and not around and self.lone_esc_at is None and t > 0.1
                    and sleeps_in_input_wait(self.pid)):
                self.pump(0.02)
                if sleeps_in_input_wait(self.pid):
                    final_at = self.now()
                    self.sent.append((round(final_at, 3), b"k (final)"))
                    self.type(b"k")
            if final_at is not None and self.now() - final_at > 3:
                return "not ended 3 s after a key in the key wait"
            if final_at is None and self.now() > deadline:
                return "never sat in the key wait"
            self.pump(0.005)
        while True:  # the rest of the output
            before = len(self.output)
            self.pump(0.01)
            if len(self.output) == before:
                break
        if not os.WIFEXITED(self.status) or os.WEXITSTATUS(self.status) != 0:
            return f"ended with status {self.status:#x}"
        if final_at is None:
            # A typed key ended the wait: it must have come after the prompt.
            last = max(t for t, _ in self.sent)
            if last < self.prompt_at:
                return "ended by a key typed before the prompt showed"
        return None

    def finish(self):
        if not self.reaped():
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        os.close(self.master)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default=os.path.join(here, "..", "build", "yulegram"))
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--load", type=int, default=os.cpu_count() or 4)
    parser.add_argument("--faketime", action="store_true")
    parser.add_argument("--comspec-missing", action="store_true",
                        help="fail after a command hand-over (cursor query included)")
    parser.add_argument("--aim-pause-end", action="store_true",
                        help="type a lone Esc in the last moments of every pause")
    parser.add_argument("--seed", type=int, default=None)
    args = parser.parse_args()
    args.binary = os.path.realpath(args.binary)
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)
    folder = tempfile.mkdtemp(prefix="yg-prompt-stress-")
    if args.comspec_missing:
        os.mkdir(os.path.join(folder, "ansi"))
        with open(os.path.join(folder, "YULCFG.DAT"), "wb") as f:
            f.write(b"ansi/\r\nlogon.ans\r\n")
        args.faketime = True  # a scheduled day, so that the copy is tried
    burners = []
    for _ in range(args.load):
        pid = os.fork()
        if pid == 0:
            os.nice(0)
            end = time.monotonic() + args.seconds + 5
            while time.monotonic() < end:
                pass
            os._exit(0)
        burners.append(pid)
    runs = 0
    faults = 0
    prompt_times = []
    try:
        end = time.monotonic() + args.seconds
        while time.monotonic() < end:
            run = Run(args, folder, rng)
            try:
                fault = run.drive()
                if fault is not None:
                    faults += 1
                    print(f"run {runs}: {fault}\n    sent {run.sent}\n    prompt at {run.prompt_at}"
                          f"\n    {describe(run.pid, run.master)}"
                          f"\n    output tail {run.output[-300:]!r}", flush=True)
                if run.prompt_at is not None:
                    prompt_times.append(run.prompt_at)
            finally:
                run.finish()
            runs += 1
    finally:
        for pid in burners:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
        for name in os.listdir(folder):
            path = os.path.join(folder, name)
            if os.path.isdir(path):
                os.rmdir(path)
            else:
                os.unlink(path)
        os.rmdir(folder)
    prompt_times.sort()
    worst = prompt_times[-1] if prompt_times else 0
    median = prompt_times[len(prompt_times) // 2] if prompt_times else 0
    print(f"seed {seed}: {runs} runs, {faults} faults; prompt after {median * 1000:.0f} ms "
          f"(median), {worst * 1000:.0f} ms (worst); load {args.load}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
