#!/usr/bin/python3
"""The client in a real browser: the browser build's page in Debian's headless chromium, its line a
WebSocket through websockify to qsrv --listen, as scripts/web runs them. Opened without a line, the
page asks for the server (its own offered) and starts nothing until one is given; given one, it
says once how to log in. The client logs in, types play, enters client mode with F2 and plays three
moves by clicking the canvas, pressing F8 (a scan code through the page's key mapping: the
coordinates on) after the second; the canvas must be, pixel for pixel, the headless client's
picture of the same session after F8 and after the moves, and Web Audio must have rung the bell as
often as the headless host did. In viewports of several sizes the picture must fill what the status
lines leave, by quarter steps of scale. Closing the server must show the line's failure on the page
and the tries at opening it again, ESC twice the program's end with a button that starts it again,
and a line given in the address that cannot be opened the usual refusal.

The reference session is the same program headless, against a stand-in that answers byte for byte
what qsrv answered the browser (recorded by a relay between websockify and qsrv), so the engine's
moves and the clocks' readings are the same.

usage: browser_test.py NATIVE_BUILD_DIR WEB_BUILD_DIR [SCREENSHOT]
SCREENSHOT: a PNG of the page after the moves is written there (the README's picture).
Exit status 0 passed, 1 failed, 77 skipped (no chromium, websockify or python3-websocket)."""

import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

kSkip = 77
kName = "webtester"
# Red's three moves, legal whatever the engine answers (see scripts/screenshots): file, row of the
# piece, then of its target.
kRedMoves = [(7, 2, 4, 2), (5, 0, 4, 1), (0, 0, 0, 1)]
# F8 (the coordinates on) is pressed after this move's answer.
kF8AfterMove = 2
# What the page says once as the program starts.
kLoginHint = ('At "login:" type any name (1 to 10 letters, digits or _) and Enter: qsrv needs no '
              'account. F2 shows the board.')
# Viewports (CSS pixels, device pixels per CSS pixel) the picture must fill: the window of a
# 1400x1050 screen, a 1080p screen's browser window, a small HiDPI laptop's.
kViewports = [(1400, 957, 1), (1920, 969, 1), (1280, 720, 2)]
# Where the picture's board puts a point.
def PointX(file):
    return 30 + 40 * file
def PointY(row):
    return 50 + 40 * (9 - row)


def Skip(why):
    print(f"SKIPPED: {why}")
    sys.exit(kSkip)


class Relay:
    """Bytes between websockify and qsrv, one session, passed on and recorded in order: ('c', bytes)
    from the client, ('s', bytes) from the server. Closing the server closes the client's side."""

    def __init__(self, target_port):
        self.target_port = target_port
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.events = []
        self.lock = threading.Lock()
        self.accepted = False
        threading.Thread(target=self._Serve, daemon=True).start()

    def _Serve(self):
        client, _ = self.listener.accept()
        self.accepted = True
        # One session: a connection after it is refused, as by a server that is gone.
        self.listener.close()
        server = socket.create_connection(("127.0.0.1", self.target_port))
        def Pass(source, sink, kind):
            while True:
                try:
                    data = source.recv(65536)
                except OSError:
                    data = b""
                if not data:
                    for s in (source, sink):
                        try:
                            s.shutdown(socket.SHUT_RDWR)
                        except OSError:
                            pass
                    return
                with self.lock:
                    self.events.append((kind, data))
                sink.sendall(data)
        threading.Thread(target=Pass, args=(client, server, "c"), daemon=True).start()
        Pass(server, client, "s")

    def ServerText(self):
        with self.lock:
            return b"".join(d for k, d in self.events if k == "s").decode("latin-1")

    def WaitForServer(self, pattern, timeout_s=30):
        deadline = time.time() + timeout_s
        while time.time() < deadline:
            text = self.ServerText()
            if re.search(pattern, text, re.M):
                return
            refused = re.search(r"^Illegal move.*", text, re.M)
            if refused:
                raise RuntimeError(f"the server refused a move: {refused.group(0)}")
            time.sleep(0.05)
        raise RuntimeError(f"the server did not say /{pattern}/ within {timeout_s} s")

    def Events(self):
        with self.lock:
            return list(self.events)


class StandIn:
    """A server that gives a client what the relay recorded, each answer once the client has sent
    what qsrv had been sent before it; what the client sends differently is kept to report."""

    def __init__(self, events):
        self.events = events
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.differences = []
        threading.Thread(target=self._Serve, daemon=True).start()

    def _Serve(self):
        connection, _ = self.listener.accept()
        for kind, data in self.events:
            if kind == "s":
                connection.sendall(data)
                continue
            got = b""
            while len(got) < len(data):
                more = connection.recv(len(data) - len(got))
                if not more:
                    self.differences.append(f"the client closed before sending {data!r}")
                    return
                got += more
            if got != data:
                self.differences.append(f"sent {got!r} where the browser sent {data!r}")
        # Kept open: a closed line would show in the pictures.
        while connection.recv(4096):
            pass


def RgbOfPng(path):
    """The PNG's pixels as RGB bytes (ImageMagick)."""
    return subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True,
                          capture_output=True).stdout


def Difference(rgba, rgb, width):
    """How many pixels differ, and their bounding box."""
    count, box = 0, None
    for i in range(len(rgb) // 3):
        if rgba[4 * i:4 * i + 3] != rgb[3 * i:3 * i + 3]:
            count += 1
            x, y = i % width, i // width
            box = (x, y, x, y) if box is None else (min(box[0], x), min(box[1], y),
                                                    max(box[2], x), max(box[3], y))
    return count, box


def SavePng(path, width, height, rgba):
    subprocess.run(["convert", "-size", f"{width}x{height}", "-depth", "8", "rgba:-", path],
                   input=rgba, check=True)


def CheckScale(browser, picture_height):
    """The picture, at the scale the page chose, fills the viewport: whole within it with the
    status lines, at a whole number of quarter steps, and a quarter step more would not fit.
    Returns the scale in device pixels."""
    page = browser.Evaluate(
        "(function(){var c=XjWeb.canvas.getBoundingClientRect(),"
        "s=document.getElementById('status').getBoundingClientRect();"
        "return [XjWeb.scale, window.devicePixelRatio, c.left, c.top, c.width, c.height, s.bottom,"
        "window.innerWidth, window.innerHeight,"
        "document.documentElement.scrollHeight, document.documentElement.scrollWidth];})()")
    scale, ratio, left, top, width, height, status_bottom, inner_width, inner_height, \
        scroll_height, scroll_width = page
    where = f"{inner_width}x{inner_height} at {ratio}x"
    if abs(scale * 4 - round(scale * 4)) > 1e-9 or scale <= 0:
        raise RuntimeError(f"{where}: the scale {scale} is no quarter step")
    if abs(width * ratio - 640 * scale) > 0.05 or abs(height * ratio - picture_height * scale) > 0.05:
        raise RuntimeError(f"{where}: the canvas is {width}x{height} CSS pixels, not the "
                           f"640x{picture_height} picture at {scale}")
    if scroll_height > inner_height or scroll_width > inner_width or status_bottom > inner_height:
        raise RuntimeError(f"{where}: the page does not fit ({scroll_width}x{scroll_height}, the "
                           f"status lines end at {status_bottom})")
    # A quarter step more: the graphics screen's height and the canvas's width at it, with all
    # else on the page as it is.
    step = 0.25 / ratio
    taller = 480 * (scale / ratio + step) - height
    if left - 8 >= 640 * step / 2 and status_bottom + taller + 8 <= inner_height:
        raise RuntimeError(f"{where}: the scale {scale} leaves room for a quarter step more")
    return scale


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__.strip().splitlines()[-3], file=sys.stderr)
        return 2
    native, web = (os.path.realpath(a) for a in sys.argv[1:3])
    screenshot = sys.argv[3] if len(sys.argv) == 4 else None
    for tool in ("chromium", "websockify", "convert"):
        if shutil.which(tool) is None:
            Skip(f"{tool} is not installed (scripts/setup installs it)")
    try:
        import websocket  # noqa: F401
    except ImportError:
        Skip("python3-websocket is not installed (scripts/setup installs it)")
    sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
    import devtools

    page_dir = os.path.join(web, "bin")
    if shutil.which("emcmake") is None and not os.path.exists(page_dir):
        Skip("emscripten is not installed (scripts/setup installs it)")
    for path in (os.path.join(page_dir, "xjclient.html"), os.path.join(native, "bin", "qsrv"),
                 os.path.join(native, "bin", "xjclient")):
        if not os.path.exists(path):
            raise RuntimeError(f"{path} is missing: build first")
    work = tempfile.mkdtemp(prefix="browser-test-")
    processes = devtools.Processes()
    browser = None
    try:
        qsrv_port, web_port = devtools.FreePort(), devtools.FreePort()
        qsrv_log = open(os.path.join(work, "qsrv.log"), "w")
        qsrv = processes.Start(
            [os.path.join(native, "bin", "qsrv"), "--listen", f"127.0.0.1:{qsrv_port}", "--db",
             ":memory:", "--exhibitions", "0"], stdout=qsrv_log, stderr=subprocess.STDOUT)
        devtools.WaitForPort(qsrv_port, qsrv, "qsrv")
        relay = Relay(qsrv_port)
        devtools.StartWebsockify(processes, page_dir, web_port, relay.port,
                                 open(os.path.join(work, "websockify.log"), "w"))
        browser = devtools.Browser(processes, work)
        # No line in the address: the page asks, offering its own server's WebSocket, and the
        # program waits for the answer.
        browser.Open(f"http://127.0.0.1:{web_port}/xjclient.html")
        offered = browser.WaitFor("(function(){var f=document.getElementById('connect');"
                                  "return f && !f.hidden && document.getElementById('server')"
                                  ".value;})()", 20, "the form")
        if offered != f"ws://127.0.0.1:{web_port}/":
            raise RuntimeError(f"the form offers {offered!r}, not the page's own server")
        time.sleep(0.5)
        if relay.accepted or browser.Evaluate("!document.getElementById('screen').hidden"):
            raise RuntimeError("the program started before a server was given")
        # HOST:PORT alone is a ws:// address.
        browser.Evaluate("document.getElementById('server').select()")
        browser.Type(f"127.0.0.1:{web_port}")
        browser.Key("Enter", key_code=13, text="\r")

        relay.WaitForServer(r"login: $")
        said = browser.Evaluate("document.getElementById('messages').innerText")
        if said.count(kLoginHint) != 1:
            raise RuntimeError(f"the page did not say how to log in once: {said!r}")
        line = browser.Evaluate("new URLSearchParams(location.search).get('line')")
        if line != f"ws://127.0.0.1:{web_port}/":
            raise RuntimeError(f"the form's address became the line {line!r}")
        browser.Type(kName)
        browser.Key("Enter", key_code=13)
        relay.WaitForServer(r"QSRV% $")
        browser.Type("play")
        browser.Key("Enter", key_code=13)
        relay.WaitForServer(r"^Game [0-9]+ .* created\.")
        time.sleep(0.3)
        browser.Key("F2", key_code=113)
        time.sleep(0.3)
        # Each picture is taken within the second after a report, while the clocks still show what
        # the server said: F8 after black's second answer, the position after the third.
        ply = 0
        for number, (from_file, from_row, to_file, to_row) in enumerate(kRedMoves, 1):
            browser.Click(PointX(from_file), PointY(from_row))
            browser.Click(PointX(to_file), PointY(to_row))
            ply += 2
            relay.WaitForServer(rf"^Game [0-9]+ .* {ply} [A-I][0-9]x?-?[A-I][0-9] ")
            time.sleep(0.15)
            if number == kF8AfterMove:
                browser.Key("F8", key_code=119)
                time.sleep(0.2)
                browser_after_f8 = browser.CanvasPixels()
        browser_after_moves = browser.CanvasPixels()
        browser_bells = browser.Evaluate("XjWeb.bells")
        if screenshot:
            browser.Screenshot(screenshot)
        events = relay.Events()

        # The reference: the same keys and clicks, headless, against the recording.
        stand_in = StandIn(events)
        script = os.path.join(work, "reference.script")
        steps = ["idle 500", f"type {kName}", "key ENTER", "idle 300", "type play", "key ENTER",
                 "idle 300", "key F2", "idle 300"]
        for number, (from_file, from_row, to_file, to_row) in enumerate(kRedMoves, 1):
            steps += [f"click left {PointX(from_file)} {PointY(from_row)}",
                      f"click left {PointX(to_file)} {PointY(to_row)}", "idle 150"]
            if number == kF8AfterMove:
                steps += ["key F8", "idle 200", f"png {work}/reference-f8.png"]
        steps += [f"png {work}/reference-moves.png", f"state {work}/reference-state.json",
                  "key ESC", "idle 200", "key ESC"]
        with open(script, "w") as f:
            f.write("\n".join(steps) + "\n")
        bin_dir = os.path.join(native, "bin")
        reference = subprocess.run(
            ["./xjclient", "--headless", "--timeout", "60", "--script", script, "--line",
             f"tcp:127.0.0.1:{stand_in.port}"], cwd=bin_dir, capture_output=True, text=True)
        if reference.returncode != 0:
            raise RuntimeError(f"the headless reference ended with status "
                               f"{reference.returncode}: {reference.stderr}")
        if stand_in.differences:
            raise RuntimeError("the headless client sent other bytes than the browser: " +
                               "; ".join(stand_in.differences[:3]))
        for (width, height, rgba), name in ((browser_after_f8, "f8"),
                                             (browser_after_moves, "moves")):
            rgb = RgbOfPng(os.path.join(work, f"reference-{name}.png"))
            if len(rgb) != width * height * 3:
                raise RuntimeError(f"{name}: the canvas is {width}x{height}, unlike the reference")
            count, box = Difference(rgba, rgb, width)
            if count:
                SavePng(os.path.join(work, f"browser-{name}.png"), width, height, rgba)
                raise RuntimeError(f"after {name}: {count} pixels differ from the headless "
                                   f"picture, within {box} (both kept in {work})")
        # Each move shown rings the bell: Web Audio rang it as often as the headless host did.
        with open(os.path.join(work, "reference-state.json")) as f:
            headless_bells = json.load(f)["bells"]
        if browser_bells != headless_bells or browser_bells == 0:
            raise RuntimeError(f"the page rang {browser_bells} bells, the headless client "
                               f"{headless_bells}")

        # The picture fills the viewport, whatever its size.
        scales = []
        for width, height, ratio in kViewports:
            browser.SetViewport(width, height, ratio)
            time.sleep(0.2)
            scales.append(CheckScale(browser, 480))
        if scales[0] <= 1:
            raise RuntimeError(f"in 1400x957 the picture is at scale {scales[0]}")

        # The server goes away: the page says the line failed.
        processes.Stop(qsrv)
        line = browser.WaitFor("document.getElementById('line').textContent", 10,
                               "the line's failure on the page")
        expected = f"the line of port 2 (ws://127.0.0.1:{web_port}/) failed: closed by the far end"
        if line != expected:
            raise RuntimeError(f"the page says {line!r}, not {expected!r}")
        # The line is tried again, as a tcp: line is: websockify takes the WebSocket and then
        # closes it, as its server is gone.
        retry = ("could not be opened again: ws://127.0.0.1:{}/: the server closed the WebSocket "
                 "at once (code 1011: Failed to connect to downstream server); trying again in 2 s"
                 ).format(web_port)
        try:
            browser.WaitFor("document.getElementById('messages').innerText.indexOf(%r) >= 0" %
                            retry, 10)
        except RuntimeError:
            said = browser.Evaluate("document.getElementById('messages').innerText")
            raise RuntimeError(f"the page did not say {retry!r} but {said!r}")
        # ESC leaves client mode: the text console at the same scale as the board was; ESC again
        # ends the program, and the page says so.
        browser.Key("Escape", key_code=27)
        time.sleep(0.3)
        if CheckScale(browser, 400) != scales[-1]:
            raise RuntimeError("the text console is not at the board's scale")
        browser.Key("Escape", key_code=27)
        ended = browser.WaitFor("document.getElementById('exit').textContent", 10,
                                "the program's end on the page")
        if ended != "xjclient ended with status 0":
            raise RuntimeError(f"the page says {ended!r} at the end")
        # The page is not dead: its button starts the program again, on the same line, which
        # cannot be opened now that the server is gone.
        if browser.Evaluate("document.getElementById('again').hidden"):
            raise RuntimeError("no button to start the program again")
        browser.Evaluate("window.xjBeforeAgain = true")
        browser.ClickElement("again")
        ended = browser.WaitFor("(function(){var e=document.getElementById('exit');"
                                "return !window.xjBeforeAgain && e && e.textContent;})()", 20,
                                "the program's second end")
        said = browser.Evaluate("document.getElementById('messages').innerText")
        if ended != "xjclient ended with status 1" or "Unable to access port 2" not in said or \
                f"cannot connect to the server at ws://127.0.0.1:{web_port}/" not in said:
            raise RuntimeError(f"started again, the page says {said!r}, {ended!r}")
        # The line from the address: a port nobody listens on cannot be opened, as a tcp: one.
        nobody = devtools.FreePort()
        browser.Open(f"http://127.0.0.1:{web_port}/xjclient.html?line=ws://127.0.0.1:{nobody}/x")
        ended = browser.WaitFor("document.getElementById('exit').textContent", 20,
                                "the end of a program without its line")
        said = browser.Evaluate("document.getElementById('messages').innerText")
        if ended != "xjclient ended with status 1" or "Unable to access port 2" not in said or \
                f"ws://127.0.0.1:{nobody}/x: no connection (code 1006)" not in said:
            raise RuntimeError(f"without its line the page says {said!r}, {ended!r}")
        print(f"passed: the canvas equals the headless pictures, {browser_bells} bells as there; "
              "scales " + ", ".join(f"{s} in {w}x{h} at {r}x" for s, (w, h, r) in
                                    zip(scales, kViewports)) +
              "; the line's failure, its tries, the program's end and its start again shown")
        shutil.rmtree(work, ignore_errors=True)
        return 0
    except RuntimeError as e:
        print(f"FAILED: {e} (work folder {work})")
        return 1
    finally:
        processes.StopAll()
        if browser:
            browser.Close()


if __name__ == "__main__":
    sys.exit(main())
