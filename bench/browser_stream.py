#!/usr/bin/python3
"""Client mode in the browser: how fast the browser build's page, in Debian's headless chromium,
works off bench/client_stream's two streams of server traffic (the same bytes, all drawing
included; chat-heavy and move-heavy) arriving through websockify, compared with a 115200 bit/s
line and with the native client headless on the same bytes in the same run; how soon the page
shows its first frame; and what the page costs idle (chromium's processes' CPU, in terminal mode
with the cursor blinking, and in client mode after the stream with nothing arriving).

usage: browser_stream.py NATIVE_BUILD_DIR WEB_BUILD_DIR [--runs N] [--idle-seconds S]"""

import argparse
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "tests", "web"))
import devtools  # noqa: E402

kLineBytesPerSecond = 115200 / 10
kStart = b"set client on\r"
kEndAnswer = b"ob 100000\r"
# What a server says as a client connects, as qsrv does; terminal mode shows it.
kGreeting = b"login: "


def TreeCpuSeconds(root_pid):
    """The CPU seconds (user and system) of a process and all its descendants."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            fields = open(f"/proc/{entry}/stat").read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append((int(entry), fields))
    total, todo = 0, [root_pid]
    own = open(f"/proc/{root_pid}/stat").read().rsplit(")", 1)[1].split()
    total += int(own[11]) + int(own[12])
    while todo:
        for pid, fields in children.get(todo.pop(), []):
            total += int(fields[11]) + int(fields[12])
            todo.append(pid)
    return total / os.sysconf("SC_CLK_TCK")


def IdleCpu(browser, seconds):
    before, start = TreeCpuSeconds(browser.process.pid), time.time()
    time.sleep(seconds)
    return 100 * (TreeCpuSeconds(browser.process.pid) - before) / (time.time() - start)


def PageWithLine(web_port):
    """The page with its own server's WebSocket as the line, so that it starts at once."""
    return f"http://127.0.0.1:{web_port}/xjclient.html?line=ws://127.0.0.1:{web_port}/"


def Leave(browser, web_port, connection):
    """Ends a run: the page goes first, then its line (a page whose line closed under it would
    connect again, and that connection would be taken for the next page's). It gives way to the
    same page without a line, which asks for a server: the same site, so the same renderer
    process, which keeps the program's compiled code as a user's tab would."""
    browser.Open(f"http://127.0.0.1:{web_port}/xjclient.html")
    browser.WaitFor("location.search === '' && document.readyState === 'complete' && "
                    "!document.getElementById('connect').hidden", 30, "the page asking for a server")
    connection.close()


def Stream(browser, listener, web_port, traffic):
    """One run: the page connects, F2 enters client mode, the stream goes as fast as the page takes
    it; the seconds from "set client on" to the answer to the last line, and the first frame's
    time after the page began loading."""
    browser.Open(PageWithLine(web_port))
    listener.settimeout(30)
    connection, _ = listener.accept()
    connection.settimeout(60)
    connection.sendall(kGreeting)
    first_frame_ms = browser.WaitFor("typeof XjWeb !== 'undefined' && XjWeb.firstFrameMs", 30,
                                     "the first frame")
    browser.Key("F2", key_code=113)
    received = b""
    while kStart not in received:
        more = connection.recv(4096)
        if not more:
            raise RuntimeError("the page closed the line before client mode")
        received += more
    start = time.time()
    sender = threading.Thread(target=connection.sendall, args=(traffic,), daemon=True)
    sender.start()
    received = b""
    while kEndAnswer not in received:
        more = connection.recv(65536)
        if not more:
            raise RuntimeError("the page closed the line before the end of the stream")
        received += more
    seconds = time.time() - start
    sender.join()
    return seconds, first_frame_ms, connection


def main():
    parser = argparse.ArgumentParser(usage=__doc__.strip().splitlines()[-1][7:])
    parser.add_argument("native")
    parser.add_argument("web")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--idle-seconds", type=float, default=10)
    args = parser.parse_args()
    native, page_dir = os.path.realpath(args.native), os.path.join(os.path.realpath(args.web), "bin")
    work = tempfile.mkdtemp(prefix="browser-stream-")
    streams = {}
    for kind in ("chat", "moves"):
        stream_file = os.path.join(work, kind)
        subprocess.run([os.path.join(native, "bin", "client_stream"), "--traffic", kind, "--save",
                        stream_file, "--runs", "1"], capture_output=True, check=True)
        streams[kind] = open(stream_file, "rb").read()
    processes = devtools.Processes()
    try:
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        web_port = devtools.FreePort()
        devtools.StartWebsockify(processes, page_dir, web_port, listener.getsockname()[1],
                                 open(os.path.join(work, "websockify.log"), "w"))
        browser = devtools.Browser(processes, work)
        frames = []
        for kind, traffic in streams.items():
            rates = []
            for run in range(args.runs):
                seconds, first_frame_ms, connection = Stream(browser, listener, web_port, traffic)
                rates.append(len(traffic) / seconds)
                frames.append(first_frame_ms)
                if kind != "moves" or run + 1 < args.runs:
                    Leave(browser, web_port, connection)
            # The native client on the same bytes, as many runs, just after the page's.
            native_run = subprocess.run(
                [os.path.join(native, "bin", "client_stream"), "--traffic", kind, "--runs",
                 str(args.runs)], capture_output=True, text=True, check=True).stdout.strip()
            native_median = float(native_run.split("median ")[1].split(" s")[0])
            rates.sort()
            median = rates[len(rates) // 2]
            print(f"browser stream, {kind}: {len(traffic)} bytes, median of {args.runs} runs "
                  f"{median / 1e6:.2f} MB/s = {median / kLineBytesPerSecond:.0f} times the "
                  f"115200 bit/s line (runs: " +
                  ", ".join(f"{r / kLineBytesPerSecond:.0f}x" for r in rates) + ")")
            print(f"native, the same stream: {native_run}; the browser at "
                  f"{median * native_median / len(traffic):.2f} of the native rate (medians)")
        print(f"first frame after the page began loading: {frames[0]:.0f} ms the first time (a "
              f"fresh profile, nothing cached), then {min(frames[1:] or frames):.0f} to "
              f"{max(frames[1:] or frames):.0f} ms")
        client_idle = IdleCpu(browser, args.idle_seconds)
        Leave(browser, web_port, connection)
        browser.Open(PageWithLine(web_port))
        quiet, _ = listener.accept()
        quiet.sendall(kGreeting)
        browser.WaitFor("typeof XjWeb !== 'undefined' && XjWeb.firstFrameMs", 30, "the first frame")
        time.sleep(1)
        terminal_idle = IdleCpu(browser, args.idle_seconds)
        browser.Open("about:blank")
        time.sleep(1)
        blank_idle = IdleCpu(browser, args.idle_seconds)
        print(f"idle, chromium's processes together: client mode (the last game's clock "
              f"running) {client_idle:.1f}% of a core, "
              f"terminal mode (cursor blinking) {terminal_idle:.1f}%, an empty page "
              f"{blank_idle:.1f}%")
        quiet.close()
        browser.Close()
    finally:
        processes.StopAll()
    return 0


if __name__ == "__main__":
    sys.exit(main())
