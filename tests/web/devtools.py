"""Debian's headless chromium driven through its DevTools protocol (python3-websocket), and the
pieces of scripts/web started on free loopback ports: qsrv --listen and websockify serving the
browser build's page. Used by the browser test and the browser's measurements."""

import base64
import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import urllib.request

import websocket


def FreePort():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def WaitForPort(port, process, what, timeout_s=20):
    deadline = time.time() + timeout_s
    while time.time() < deadline:
        if process.poll() is not None:
            raise RuntimeError(f"{what} ended with status {process.returncode}")
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError(f"{what} did not listen on port {port} within {timeout_s} s")


class Processes:
    """Programs started for a run, each ended (SIGTERM, then SIGKILL) by its own id at the end."""

    def __init__(self):
        self.started = []

    def Start(self, args, **kwargs):
        process = subprocess.Popen(args, **kwargs)
        self.started.append(process)
        return process

    def Stop(self, process):
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def StopAll(self):
        for process in reversed(self.started):
            self.Stop(process)


def StartWebsockify(processes, web_dir, port, target_port, log):
    """websockify on `port` serving `web_dir` and bridging WebSockets to `target_port`."""
    process = processes.Start(
        ["websockify", "--web", web_dir, f"127.0.0.1:{port}", f"127.0.0.1:{target_port}"],
        stdout=log, stderr=subprocess.STDOUT)
    WaitForPort(port, process, "websockify")
    return process


class Browser:
    """One headless chromium with one page, and DevTools calls on it."""

    def __init__(self, processes, work_dir, width=1320, height=1160):
        self.profile = tempfile.mkdtemp(prefix="chromium-", dir=work_dir)
        args = ["chromium", "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--disable-extensions", "--mute-audio",
                "--autoplay-policy=no-user-gesture-required",
                f"--user-data-dir={self.profile}", "--remote-debugging-port=0",
                "--remote-allow-origins=*", f"--window-size={width},{height}"]
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        args.append("about:blank")
        self.log = open(os.path.join(work_dir, "chromium.log"), "w")
        self.process = processes.Start(args, stdout=self.log, stderr=subprocess.STDOUT)
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.time() + 30
        while not (os.path.exists(port_file) and open(port_file).read().count("\n") >= 1):
            if self.process.poll() is not None or time.time() > deadline:
                raise RuntimeError("chromium did not open its DevTools port")
            time.sleep(0.05)
        port = int(open(port_file).read().split("\n")[0])
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list") as answer:
            pages = [t for t in json.load(answer) if t["type"] == "page"]
        self.ws = websocket.create_connection(pages[0]["webSocketDebuggerUrl"], timeout=60,
                                              suppress_origin=True)
        self.next_id = 0

    def Call(self, method, **params):
        self.next_id += 1
        self.ws.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.ws.recv())
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message.get("result", {})

    def Evaluate(self, expression):
        result = self.Call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def Open(self, url):
        self.Call("Page.enable")
        self.Call("Page.navigate", url=url)

    def WaitFor(self, expression, timeout_s=20, what=None):
        deadline = time.time() + timeout_s
        while time.time() < deadline:
            value = self.Evaluate(expression)
            if value:
                return value
            time.sleep(0.05)
        raise RuntimeError(f"timed out waiting for {what or expression}")

    def Key(self, key, code=None, key_code=0, text=None, modifiers=0):
        """A key pressed and released, as a keyboard gives it (modifiers: 1 Alt, 2 Ctrl, 8 Shift)."""
        down = {"type": "keyDown", "key": key, "code": code or key, "modifiers": modifiers,
                "windowsVirtualKeyCode": key_code, "nativeVirtualKeyCode": key_code}
        if text is not None:
            down["text"] = text
        self.Call("Input.dispatchKeyEvent", **down)
        self.Call("Input.dispatchKeyEvent", **dict(down, type="keyUp", text=""))

    def Type(self, text):
        # Only letters and digits have their own code as their virtual key code: another
        # character's would be some other key's ('.' is Delete's).
        for c in text:
            self.Key(c, code="Key" + c.upper() if c.isalpha() else "",
                     key_code=ord(c.upper()) if c.isalnum() and c.isascii() else 0, text=c)

    def CanvasPoint(self, x, y):
        """The page position of the picture's pixel (x, y), whatever the canvas's scale."""
        box = self.Evaluate("(function(){var r=XjWeb.canvas.getBoundingClientRect();"
                            "return [r.left, r.top, r.width / XjWeb.canvas.width];})()")
        return box[0] + (x + 0.5) * box[2], box[1] + (y + 0.5) * box[2]

    def ClickPage(self, page_x, page_y, button="left"):
        """A click at a page position, as a hand gives it: a move there, a press, a release."""
        buttons = {"left": 1, "right": 2, "middle": 4}[button]
        for kind, held in (("mouseMoved", 0), ("mousePressed", buttons), ("mouseReleased", 0)):
            self.Call("Input.dispatchMouseEvent", type=kind, x=page_x, y=page_y,
                      button=button if kind != "mouseMoved" else "none", buttons=held,
                      clickCount=1 if kind != "mouseMoved" else 0)

    def Click(self, x, y, button="left"):
        """A click on the picture's pixel (x, y)."""
        self.ClickPage(*self.CanvasPoint(x, y), button=button)

    def ClickElement(self, element_id):
        """A left click in the middle of the page's element `element_id`, as a hand gives it."""
        x, y = self.Evaluate("(function(){var r=document.getElementById(%r)"
                             ".getBoundingClientRect();return [r.left + r.width / 2,"
                             "r.top + r.height / 2];})()" % element_id)
        self.ClickPage(x, y)

    def SetViewport(self, width, height, device_scale=1):
        """The page's viewport from now on, in CSS pixels, at `device_scale` device pixels each."""
        self.Call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=device_scale, mobile=False)

    def CanvasPixels(self):
        """The canvas as (width, height, RGBA bytes)."""
        value = self.Evaluate(
            "(function(){var c=XjWeb.canvas,d=c.getContext('2d').getImageData(0,0,c.width,"
            "c.height).data,s='';for(var i=0;i<d.length;i+=32768)"
            "s+=String.fromCharCode.apply(null,d.subarray(i,i+32768));"
            "return [c.width,c.height,btoa(s)];})()")
        return value[0], value[1], base64.b64decode(value[2])

    def Screenshot(self, path):
        data = self.Call("Page.captureScreenshot", format="png")["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def Close(self):
        try:
            self.ws.close()
        except OSError:
            pass
        shutil.rmtree(self.profile, ignore_errors=True)
