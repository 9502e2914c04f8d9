// The page's side of the browser host (web_host.cpp), put before the program's own script: the
// queue of key and pointer events the program takes, the wait that any event ends, the canvas,
// the bell through Web Audio, the WebSockets of ws:// lines, and the page's status lines.
var XjWeb = {
  events: [],    // [kind, a, b, c, key]: 1 key down, 2 modifiers only, 3 pointer
  wakeUp: null,  // Asyncify's resumption while the program waits
  timer: 0,
  canvas: null,
  context: null,
  image: null,      // the picture's ImageData (PutRect), at imageAt in the program's memory
  imageAt: 0,
  held: {},      // the physical modifier keys held, by KeyboardEvent.code
  audio: null,
  bellUntil: 0,     // the audio clock's time when the tones sounding and waiting end
  bellCount: 0,     // where the program counts the bells it rang (a uint32 in its memory)
  get bells() { return XjWeb.bellCount ? HEAPU32[XjWeb.bellCount >> 2] : 0; },
  sockets: [],
  lastFrameMs: 0,
  firstFrameMs: 0,  // after the page began loading
  scale: 0,         // device pixels a picture pixel is shown at
  ended: false,     // the program has ended: the keys are the page's again
  // Said once under the picture as the program starts: a first-time user at "login:" does not
  // know that no account is needed.
  kLoginHint: 'At "login:" type any name (1 to 10 letters, digits or _) and Enter: qsrv needs ' +
              'no account. F2 shows the board.',
  kMessageLines: 3,
  // The picture is fitted as the graphics screen, the larger of the program's two: the text
  // console is shown at the same scale, as in the window, and nothing jumps at F2.
  kFitWidthPx: 640,
  kFitHeightPx: 480,
  // The scale goes by quarters of a device pixel: with image-rendering: pixelated each picture
  // pixel is then 1 or 2 device pixels in a pattern that repeats every 4, so every 8-pixel
  // character cell and every 40-pixel board square is drawn alike, and the edges are whole pixels.
  kScaleSteps: 4,

  Init: function () {
    var canvas = document.getElementById('screen');
    XjWeb.canvas = canvas;
    XjWeb.context = canvas.getContext('2d', {alpha: false});
    window.addEventListener('keydown', XjWeb.OnKey, true);
    window.addEventListener('keyup', XjWeb.OnKey, true);
    window.addEventListener('blur', function () {
      XjWeb.held = {};
      XjWeb.Push([2, 0, 0, 0, '']);
    });
    canvas.addEventListener('mousedown', XjWeb.OnPointer);
    canvas.addEventListener('mousemove', XjWeb.OnPointer);
    window.addEventListener('mouseup', XjWeb.OnPointer);
    canvas.addEventListener('contextmenu', function (e) { e.preventDefault(); });
    window.addEventListener('resize', XjWeb.Fit);
  },

  // Ends the program's wait now, if it waits.
  Wake: function () {
    var wakeUp = XjWeb.wakeUp;
    if (!wakeUp) return;
    XjWeb.wakeUp = null;
    clearTimeout(XjWeb.timer);
    wakeUp();
  },
  Sleep: function (ms, wakeUp) {
    if (XjWeb.events.length > 0) return wakeUp();
    XjWeb.wakeUp = wakeUp;
    if (ms > 0) {
      XjWeb.timer = setTimeout(XjWeb.Wake, ms);
      return;
    }
    // A yield: the browser's turn and at once back. A message comes back after what is waiting
    // (the socket's bytes, a paint); a timer of 0 would wait 4 ms once timers nest.
    if (!XjWeb.yielder) {
      XjWeb.yielder = new MessageChannel();
      XjWeb.yielder.port1.onmessage = XjWeb.Wake;
    }
    XjWeb.yielder.port2.postMessage(0);
  },
  Push: function (event) {
    XjWeb.events.push(event);
    XjWeb.Wake();
  },

  // The modifier bits web_host.cpp reads: 1 left Shift, 2 right Shift, 4 Ctrl, 8 left Alt,
  // 16 right Alt (AltGr), 32 Num Lock.
  Modifiers: function (e) {
    var h = XjWeb.held, bits = 0;
    var altgr = e.getModifierState && e.getModifierState('AltGraph');
    if (e.shiftKey) bits |= h.ShiftRight && !h.ShiftLeft ? 2 : 1;
    if (e.ctrlKey && !altgr) bits |= 4;
    if (altgr || (e.altKey && h.AltRight && !h.AltLeft)) bits |= 16;
    else if (e.altKey) bits |= 8;
    if (e.getModifierState && e.getModifierState('NumLock')) bits |= 32;
    return bits;
  },
  OnKey: function (e) {
    if (XjWeb.ended) return;
    if (e.type === 'keydown') XjWeb.held[e.code] = true;
    else delete XjWeb.held[e.code];
    XjWeb.StartAudio();
    // Every key is the program's: F5 does not reload, Tab does not leave the canvas, Ctrl+F
    // does not search.
    e.preventDefault();
    e.stopPropagation();
    if (e.type === 'keydown') XjWeb.Push([1, XjWeb.Modifiers(e), 0, 0, e.key]);
    else XjWeb.Push([2, XjWeb.Modifiers(e), 0, 0, '']);
  },
  OnPointer: function (e) {
    var canvas = XjWeb.canvas;
    if (e.type === 'mousedown') {
      e.preventDefault();
      canvas.focus();
      XjWeb.StartAudio();
    }
    var r = canvas.getBoundingClientRect();
    if (r.width === 0 || r.height === 0) return;
    // The picture's own pixels, whatever the scale it is shown at.
    var x = Math.floor((e.clientX - r.left) * canvas.width / r.width);
    var y = Math.floor((e.clientY - r.top) * canvas.height / r.height);
    x = Math.max(0, Math.min(canvas.width - 1, x));
    y = Math.max(0, Math.min(canvas.height - 1, y));
    XjWeb.Push([3, x, y, e.buttons & 7, '']);
  },
  // Fills `fields` (3 ints) and `text` with the oldest event; its kind, 0 for none.
  TakeEvent: function (fields, text, size) {
    var e = XjWeb.events.shift();
    if (!e) return 0;
    HEAP32[(fields >> 2)] = e[1];
    HEAP32[(fields >> 2) + 1] = e[2];
    HEAP32[(fields >> 2) + 2] = e[3];
    stringToUTF8(e[4], text, size);
    return e[0];
  },

  // The canvas at the largest step of scale that fits the window above the status lines.
  Fit: function () {
    var c = XjWeb.canvas, ratio = window.devicePixelRatio || 1;
    var status = document.getElementById('status');
    var room = 8 + status.getBoundingClientRect().height + 8;
    var fits = Math.min((window.innerWidth - 16) / XjWeb.kFitWidthPx,
                        (window.innerHeight - room) / XjWeb.kFitHeightPx) * ratio;
    var steps = XjWeb.kScaleSteps;
    XjWeb.scale = Math.max(1, Math.floor(fits * steps)) / steps;
    c.style.width = c.width * XjWeb.scale / ratio + 'px';
    c.style.height = c.height * XjWeb.scale / ratio + 'px';
  },
  SetSize: function (width, height) {
    XjWeb.canvas.width = width;
    XjWeb.canvas.height = height;
    XjWeb.Fit();
  },
  // Columns [left, right) of rows [top, bottom) of the picture, `width` by `height` RGBA pixels at
  // `pixels`: only that rectangle is copied into the canvas. The picture's ImageData, a view of
  // the program's memory, is made again only when the picture or the memory is another.
  PutRect: function (pixels, width, height, left, top, right, bottom) {
    var image = XjWeb.image;
    if (!image || image.data.buffer !== HEAPU8.buffer || XjWeb.imageAt !== pixels ||
        image.width !== width || image.height !== height) {
      var bytes = new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4);
      image = XjWeb.image = new ImageData(bytes, width, height);
      XjWeb.imageAt = pixels;
    }
    XjWeb.context.putImageData(image, 0, 0, left, top, right - left, bottom - top);
    XjWeb.lastFrameMs = performance.now();
    if (!XjWeb.firstFrameMs) XjWeb.firstFrameMs = XjWeb.lastFrameMs;
  },
  SetPointerHidden: function (hidden) {
    XjWeb.canvas.style.cursor = hidden ? 'none' : 'default';
  },
  ToggleFullScreen: function () {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (XjWeb.canvas.requestFullscreen) XjWeb.canvas.requestFullscreen();
  },
  // The sound starts at the first key or press: a page may make sound only after a gesture, and
  // making the AudioContext then keeps its cost out of the first bell. So does a silent tone made
  // then: the first oscillator and gain of a context cost milliseconds that later ones do not.
  StartAudio: function () {
    try {
      if (!XjWeb.audio) {
        XjWeb.audio = new AudioContext();
        var a = XjWeb.audio, tone = a.createOscillator(), gain = a.createGain();
        tone.type = 'square';
        gain.gain.value = 0;
        tone.connect(gain);
        gain.connect(a.destination);
        tone.start();
        tone.stop(a.currentTime + 0.01);
      }
      if (XjWeb.audio.state === 'suspended') XjWeb.audio.resume();
    } catch (e) {
      XjWeb.audio = null;  // a page without sound rings silently
    }
  },
  // A bell: a tone queued, unless one is waiting already. The milliseconds until another bell
  // could add one, which web_host.cpp does not ask about before.
  Bell: function (frequency_hz, duration_ms) {
    try {
      if (!XjWeb.audio) XjWeb.audio = new AudioContext();
      var a = XjWeb.audio, now = a.currentTime, length = duration_ms / 1000;
      // One tone waiting behind the one playing, no more; a short gap keeps bells apart.
      var wait = XjWeb.bellUntil - (now + length + 0.1);
      if (wait > 0) return Math.floor(wait * 1000);
      var start = Math.max(now, XjWeb.bellUntil);
      var tone = a.createOscillator(), gain = a.createGain();
      tone.type = 'square';
      tone.frequency.value = frequency_hz;
      gain.gain.value = 0.08;
      tone.connect(gain);
      gain.connect(a.destination);
      tone.start(start);
      tone.stop(start + length);
      XjWeb.bellUntil = start + length + 0.04;
      return Math.max(0, Math.floor((XjWeb.bellUntil - (now + length + 0.1)) * 1000));
    } catch (e) {
      return 0;  // a page without sound rings silently
    }
  },
  SetLineStatus: function (text) {
    document.getElementById('line').textContent = text;
    document.title = text ? 'xjclient - ' + text : 'xjclient';
  },
  Say: function (text) {
    var messages = document.getElementById('messages');
    var line = document.createElement('div');
    line.textContent = text;
    line.title = text;  // all of it, where the page is too narrow for the line
    messages.appendChild(line);
    while (messages.childNodes.length > XjWeb.kMessageLines) messages.removeChild(messages.firstChild);
  },
  // The program has ended (or stopped): said, and a button starts it again on a fresh page.
  Ended: function (text) {
    XjWeb.ended = true;
    // The last picture stays, dimmed: it answers no more.
    if (XjWeb.canvas) XjWeb.canvas.style.opacity = 0.4;
    document.getElementById('exit').textContent = text;
    var again = document.getElementById('again');
    again.hidden = false;
    again.focus();
  },

  // ws:// lines: 0 connecting, 1 open, 2 failed (with `why`). A socket counts as open once bytes
  // come or it has stayed open a moment: a bridge such as websockify takes the WebSocket before it
  // knows whether its server is there, and closes it at once when not.
  kSettleMs: 250,
  OpenSocket: function (url) {
    var s = {state: 0, chunks: [], offset: 0, why: '', ws: null, openedMs: 0, settled: false};
    XjWeb.sockets.push(s);
    try {
      s.ws = new WebSocket(url);
    } catch (e) {
      s.state = 2;
      s.why = e.message;
      return XjWeb.sockets.length - 1;
    }
    s.ws.binaryType = 'arraybuffer';
    s.ws.onopen = function () {
      s.state = 1;
      s.openedMs = performance.now();
      XjWeb.Wake();
    };
    s.ws.onmessage = function (e) {
      s.chunks.push(typeof e.data === 'string' ? new TextEncoder().encode(e.data)
                                               : new Uint8Array(e.data));
      XjWeb.Wake();
    };
    s.ws.onclose = function (e) {
      var how = ' (code ' + e.code + (e.reason ? ': ' + e.reason : '') + ')';
      if (s.settled) s.why = 'closed by the far end';
      else if (s.state === 1) s.why = 'the server closed the WebSocket at once' + how;
      else s.why = 'no connection' + how;
      s.state = 2;
      XjWeb.Wake();
    };
    return XjWeb.sockets.length - 1;
  },
  SocketState: function (id) {
    var s = XjWeb.sockets[id];
    if (s.state === 1 && !s.settled)
      s.settled = s.chunks.length > 0 || performance.now() - s.openedMs >= XjWeb.kSettleMs;
    return s.state === 1 && !s.settled ? 0 : s.state;
  },
  SocketPending: function (id) { return XjWeb.sockets[id].chunks.length; },
  // Whether a socket's received bytes have all been read since the last ask: the browser hands
  // the page more only when the page gives it its turn.
  TakeDrained: function () {
    var drained = XjWeb.drained;
    XjWeb.drained = false;
    return drained ? 1 : 0;
  },
  // Moves up to `size` received bytes to `to`: their count, or -1 once all is read from a socket
  // that has closed.
  ReadSocket: function (id, to, size) {
    var s = XjWeb.sockets[id], n = 0;
    while (n < size && s.chunks.length > 0) {
      var chunk = s.chunks[0], take = Math.min(size - n, chunk.length - s.offset);
      HEAPU8.set(chunk.subarray(s.offset, s.offset + take), to + n);
      n += take;
      s.offset += take;
      if (s.offset === chunk.length) {
        s.chunks.shift();
        s.offset = 0;
      }
    }
    if (n === 0 && s.state === 2) return -1;
    if (n > 0 && s.chunks.length === 0) XjWeb.drained = true;
    return n;
  },
  SendSocket: function (id, from, size) {
    var s = XjWeb.sockets[id];
    if (s.state !== 1) return -1;
    s.ws.send(HEAPU8.slice(from, from + size));
    return size;
  },
  CloseSocket: function (id) {
    var s = XjWeb.sockets[id];
    if (s.ws) {
      s.ws.onclose = s.ws.onmessage = s.ws.onopen = null;
      s.ws.close();
    }
    XjWeb.sockets[id] = {state: 2, chunks: [], why: 'closed'};
  },
  SocketWhy: function (id) { return XjWeb.sockets[id].why; },
};
Module['XjWeb'] = XjWeb;
