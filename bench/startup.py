#!/usr/bin/python3
"""Start-up: the CPU time (user and system, from the kernel's accounting of each child) that
xjclient takes to start headless on a serial device (a pty), show terminal mode and end at the
first key of its script, beside picocom opening the same device and ending at once (--exit); how
many shared objects each maps to run. Runs each in turns, and prints the best and the median.

usage: startup.py XJCLIENT [--runs N]"""

import argparse
import os
import pty
import resource
import shutil
import subprocess
import sys
import tempfile


def CpuMs(command):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=False)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return 1000 * (after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)


def SharedObjects(program):
    """The shared objects the dynamic loader maps to start `program` (the vDSO left out)."""
    listing = subprocess.run([program], env=dict(os.environ, LD_TRACE_LOADED_OBJECTS="1"),
                             capture_output=True, text=True).stdout
    return sum(1 for line in listing.splitlines() if line.strip() and "vdso" not in line)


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
    ours, theirs = [], []
    for _ in range(args.runs):
        ours.append(CpuMs(xjclient))
        if picocom:
            theirs.append(CpuMs([picocom, "--quiet", "--exit", device]))
    print(Summary("xjclient headless start-up CPU:", ours) +
          f"; {SharedObjects(args.xjclient)} shared objects")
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
