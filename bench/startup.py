#!/usr/bin/python3
"""Start-up: the CPU time (user and system, from the kernel's accounting of each child) that
xjclient takes to start headless on a serial device (a pty), show terminal mode and end at the
first key of its script, beside picocom opening the same device and ending at once (--exit); how
many shared objects each needs to start, and how many a headless run has mapped once terminal mode
shows (the modules it loads counted). Runs each in turns, and prints the best and the median.

usage: startup.py XJCLIENT [--runs N]"""

import argparse
import os
import pty
import signal
import shutil
import subprocess
import sys
import tempfile
import time


def CpuMs(command):
    """The child's own CPU from its start to its end: spawned without copying this process, and
    its usage as the kernel accounts it at its end."""
    null = os.open(os.devnull, os.O_RDWR)
    actions = [(os.POSIX_SPAWN_DUP2, null, fd) for fd in (0, 1, 2)]
    pid = os.posix_spawn(command[0], command, os.environ, file_actions=actions)
    _, _, usage = os.wait4(pid, 0)
    os.close(null)
    return 1000 * (usage.ru_utime + usage.ru_stime)


def SharedObjects(program):
    """The shared objects the dynamic loader maps to start `program` (the vDSO left out)."""
    listing = subprocess.run([program], env=dict(os.environ, LD_TRACE_LOADED_OBJECTS="1"),
                             capture_output=True, text=True).stdout
    return sum(1 for line in listing.splitlines() if line.strip() and "vdso" not in line)


def MappedInRun(command, shown):
    """The shared objects a running program has mapped (the vDSO left out), read once the file
    `shown` that its script writes is there: a module it loads on the way is counted."""
    null = os.open(os.devnull, os.O_RDWR)
    actions = [(os.POSIX_SPAWN_DUP2, null, fd) for fd in (0, 1, 2)]
    pid = os.posix_spawn(command[0], command, os.environ, file_actions=actions)
    os.close(null)
    try:
        for _ in range(200):
            if os.path.exists(shown):
                break
            time.sleep(0.05)
        with open(f"/proc/{pid}/maps") as maps:
            files = {line.split()[-1] for line in maps if ".so" in line.split()[-1]}
        return len(files)
    finally:
        os.kill(pid, signal.SIGTERM)
        os.waitpid(pid, 0)


def Summary(name, runs):
    runs = sorted(runs)
    return f"{name} best {runs[0]:.1f} ms, median {runs[len(runs) // 2]:.1f} ms"


def main():
    parser = argparse.ArgumentParser(usage=__doc__.strip().splitlines()[-1][7:])
    parser.add_argument("xjclient")
    parser.add_argument("--runs", type=int, default=21)
    args = parser.parse_args()
    picocom = shutil.which("picocom")
    # The device stays open on this side, so that each program finds it as a port.
    master, slave = pty.openpty()
    device = os.ttyname(slave)
    work = tempfile.mkdtemp(prefix="startup-")
    script = os.path.join(work, "script")
    with open(script, "w") as out:
        out.write("key ESC\n")  # terminal mode shown, the first key ends it
    xjclient = [args.xjclient, "--headless", "--script", script, "--line", device]
    shown = os.path.join(work, "shown.txt")
    held = os.path.join(work, "held")
    with open(held, "w") as out:
        out.write(f"screen {shown}\nidle 10000\n")  # terminal mode shown, then held to be read
    mapped = MappedInRun([args.xjclient, "--headless", "--script", held, "--line", device], shown)
    ours, theirs = [], []
    for _ in range(args.runs):
        ours.append(CpuMs(xjclient))
        if picocom:
            theirs.append(CpuMs([picocom, "--quiet", "--exit", device]))
    print(Summary("xjclient headless start-up CPU:", ours) +
          f"; {SharedObjects(args.xjclient)} shared objects to start, {mapped} mapped in the run")
    if picocom:
        ratio = sorted(ours)[len(ours) // 2] / sorted(theirs)[len(theirs) // 2]
        print(Summary("picocom --exit on the same pty:", theirs) +
              f"; {SharedObjects(picocom)} shared objects; xjclient takes {ratio:.2f} times "
              "picocom's CPU (medians)")
    else:
        print("picocom is not installed (scripts/setup installs it)")
    shutil.rmtree(work)
    os.close(master)
    return 0


if __name__ == "__main__":
    sys.exit(main())
