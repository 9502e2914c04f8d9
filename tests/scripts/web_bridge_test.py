"""scripts/web-bridge against a stand-in for qsrv: the page's files and nothing else (no folder
listed, no link followed), a WebSocket only from the page's own origin, and qsrv told each user's
address in the first line, from the bridge's own address.

usage: web_bridge_test.py SOURCE_DIR. Exit status 0 passed, 1 failed, 77 skipped (no websockify
or python3-websocket)."""
import http.client
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time

try:
    import websocket  # python3-websocket
    import websockify  # noqa: F401
except ImportError as missing:
    print(f"skipped: {missing}")
    sys.exit(77)


def FreePort():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class FakeQsrv:
    """Takes connections and keeps, for each, the peer's address and the first bytes it sent."""

    def __init__(self):
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.seen = []
        threading.Thread(target=self.Serve, daemon=True).start()

    def Serve(self):
        while True:
            conn, peer = self.listener.accept()
            conn.settimeout(3)
            data = b""
            try:
                while b"\n" not in data:
                    more = conn.recv(100)
                    if not more:
                        break
                    data += more
            except OSError:
                pass
            self.seen.append((peer[0], data))
            conn.sendall(b"login: ")


def main():
    source = sys.argv[1]
    failures = []

    def Check(ok, what):
        print(("ok   " if ok else "FAIL ") + what)
        if not ok:
            failures.append(what)

    with tempfile.TemporaryDirectory() as web:
        for name in ("xjclient.html", "xjclient.js", "notes.txt"):
            with open(os.path.join(web, name), "w") as f:
                f.write(name)
        os.mkdir(os.path.join(web, "xjclient.dir"))
        os.symlink("/etc/passwd", os.path.join(web, "xjclient.link"))
        qsrv = FakeQsrv()
        port = FreePort()
        bridge = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(source, "scripts", "web-bridge"), "--web", web,
             "--listen", f"127.0.0.1:{port}", "--target", f"127.0.0.1:{qsrv.port}", "--from",
             "127.0.0.2"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            for _ in range(100):
                try:
                    socket.create_connection(("127.0.0.1", port), timeout=1).close()
                    break
                except OSError:
                    time.sleep(0.05)
            cases = [("/xjclient.html", 200), ("/", 200), ("/xjclient.js?v=1", 200),
                     ("/notes.txt", 404), ("/xjclient.link", 404), ("/xjclient.dir/", 404),
                     ("/../../etc/passwd", 404), ("/xjclient.dir", 404)]
            for path, status in cases:
                conn = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
                conn.request("GET", path)
                got = conn.getresponse().status
                Check(got == status, f"GET {path}: {got}, expected {status}")
            page = f"http://127.0.0.1:{port}"
            for origin, host, taken in [(page, f"127.0.0.1:{port}", True),
                                        ("https://example.com", f"127.0.0.1:{port}", False),
                                        ("null", f"127.0.0.1:{port}", False),
                                        # A name that another site's DNS points here.
                                        (f"http://evil.example:{port}", f"evil.example:{port}",
                                         False)]:
                try:
                    ws = websocket.create_connection(f"ws://127.0.0.1:{port}/", origin=origin,
                                                     host=host, subprotocols=["binary"],
                                                     timeout=5)
                    answer = ws.recv()
                    ws.close()
                    Check(taken and b"login: " in (answer if isinstance(answer, bytes)
                                                   else answer.encode()),
                          f"WebSocket from {origin} to {host} taken")
                except websocket.WebSocketBadStatusException as refused:
                    Check(not taken and refused.status_code == 403,
                          f"WebSocket from {origin} to {host} refused ({refused.status_code})")
            time.sleep(0.2)
            Check(qsrv.seen == [("127.0.0.2", b"client-address 127.0.0.1\r\n")],
                  f"qsrv told the user's address from the bridge's own: {qsrv.seen}")
        finally:
            bridge.terminate()
            bridge.wait()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
