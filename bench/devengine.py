"""Benchmarks with the development engine: the viewer's work under a real
engine beside a peer that does the same work the least way there is.

Each function runs ours and its peer in turns (A B A B ...) in one Wine
session and returns a list of (ours_seconds, peer_seconds) pairs, one per
repetition; the driver prints them. Every figure is a float in seconds;
those of folder_page() are Measured values, floats that also say whether
the run completed.

    start_up(work, reps)              viewer.exe vs bench/minimal_client.cpp
    first_frames(work, starts)        what the screen shows from the start, both
    xhr_large(work, reps)             one large file by XHR, local:// vs file://
    xhr_small(work, reps)             500 small files by XHR, local:// vs file://
    xhr_small_least(work, reps)       the same, ours vs the minimal client's least
                                      local:// handler
    folder_page(work, reps, entries)  the folder page, local:// vs file://
    memory_reloads(work, n, rounds)   memory over n reloads, viewer vs minimal

`work` is a folder (under build/bench/) that holds the data and the
publications; data already there of the right shape is used again.
"""

import ctypes
import json
import os
import shutil
import socket
import subprocess
import sys
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests"))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import winenv  # noqa: E402
import viewerlib  # noqa: E402
import devtools  # noqa: E402

# The 64-bit build: the development engine exists for x86_64 only.
BUILD_DIR = os.environ.get("VIEWER_BUILD_DIR", os.path.join(ROOT, "build", "x86_64"))
for _key, _path in (("viewer", "viewer.exe"), ("probe", "tests/tools/probe.exe"),
                    ("adapter", "tests/devengine/adapter/libcef.dll")):
    if not viewerlib.BUILD[_key]:
        viewerlib.BUILD[_key] = os.path.join(BUILD_DIR, _path)
MINIMAL_CLIENT = os.environ.get("MINIMAL_CLIENT_EXE",
                                os.path.join(BUILD_DIR, "bench", "minimal_client.exe"))

# The engine paints only without the GPU under Wine; both sides get the same.
ENGINE_SWITCHES = ["--disable-gpu", "--disable-gpu-compositing"]
WM_CLOSE = 0x0010

# The colour of the start-up page: nothing else on the screen has it.
PAGE_COLOUR = (0x3C, 0xB3, 0x71)
PAGE_CSS = "#%02x%02x%02x" % PAGE_COLOUR


class Measured(float):
    """Seconds, and whether the run got to its end: a run cut off at its
    bound carries the time it had run and complete=False. note says what was
    seen last; gap, where known, is the longest stretch in seconds between
    two answers of the page to the poll, the most by which the end can have
    been seen late."""

    def __new__(cls, seconds, complete=True, note="", gap=None):
        value = super().__new__(cls, seconds)
        value.complete = complete
        value.note = note
        value.gap = gap
        return value

    def __repr__(self):
        return "%.3f" % self if self.complete else "%.3f(incomplete: %s)" % (self, self.note)


def _in_turns(rep, ours, peer):
    """(ours(), peer()), the one that goes first changing every repetition:
    what the first run leaves behind weighs on both sides alike."""
    if rep % 2 == 0:
        first = ours()
        return first, peer()
    second = peer()
    return ours(), second


def _free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _local_url(path):
    """local://Z/... of a Unix path, as the viewer's scheme names Wine's Z: drive."""
    return "local://Z" + urllib.parse.quote(os.path.abspath(path))


def _file_url(path):
    """The engine's own file:///Z:/... of a Unix path."""
    return "file:///Z:" + urllib.parse.quote(os.path.abspath(path))


def _publication(folder, page, exe=None):
    """A folder with the development engine and flipbook.html; the viewer
    in it, or exe under its own name."""
    name = "viewer.exe" if exe is None else os.path.basename(exe)
    if os.path.isdir(folder):
        shutil.rmtree(folder)
    # Publication always copies the viewer; the peer's program replaces it.
    pub = viewerlib.Publication(folder, engine="dev", flipbook=page, exe_name=name)
    if exe is not None:
        shutil.copy(exe, pub.exe)
    return pub


def _engine_processes(session, exe_name):
    """Linux pids of the Wine processes of this session that run exe_name:
    the program and the engine's sub-processes started from it."""
    pids = []
    want = ("WINEPREFIX=" + session.prefix).encode()
    name = exe_name.lower().encode()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                cmdline = f.read().lower()
            if name not in cmdline:
                continue
            with open("/proc/%s/environ" % entry, "rb") as f:
                if want not in f.read().split(b"\0"):
                    continue
        except OSError:
            continue
        pids.append(int(entry))
    return pids


def _wait_gone(session, exe_name, timeout=30):
    """Waits until no process of exe_name is left in the session (the
    renderer and the GPU process end a little after the browser process)."""
    deadline = time.time() + timeout
    while _engine_processes(session, exe_name):
        if time.time() > deadline:
            for pid in _engine_processes(session, exe_name):
                try:
                    os.kill(pid, 9)
                except OSError:
                    pass
            time.sleep(0.5)
            return False
        time.sleep(0.05)
    return True


class _Program:
    """One start of a program of a publication, with the engine's switches."""

    def __init__(self, session, pub, extra=(), env=None):
        self.session, self.pub = session, pub
        self.exe_name = os.path.basename(pub.exe)
        self.proc = session.popen(["wine", pub.exe] + ENGINE_SWITCHES + list(extra),
                                  cwd=pub.folder, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, env=dict(session.env, **(env or {})))

    def close(self, probe, window_class):
        """WM_CLOSE to its window, else the end by force; returns once every
        process of it is gone."""
        if self.proc.poll() is None:
            info = probe.ask("wait-window", window_class, 10000)
            if info is not None:
                probe.ask("post", info["hwnd"], WM_CLOSE, 0, 0)
            try:
                self.proc.wait(30)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        _wait_gone(self.session, self.exe_name)


# ------------------------------------------------------------------ screen

class _Screen:
    """Pixels of the session's X display, read straight from the server:
    one XGetImage of one pixel costs a round trip, well under a millisecond."""

    def __init__(self, display):
        x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XDisplayWidth.argtypes = x.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XGetImage.restype = ctypes.c_void_p
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XGetPixel.restype = ctypes.c_ulong
        x.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        x.XDestroyImage.argtypes = [ctypes.c_void_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x = x
        self.display = x.XOpenDisplay(display.encode())
        if not self.display:
            raise RuntimeError("cannot open display " + display)
        self.root = x.XDefaultRootWindow(self.display)
        self.width = x.XDisplayWidth(self.display, 0)
        self.height = x.XDisplayHeight(self.display, 0)

    def pixel(self, px, py):
        # All planes, ZPixmap: on Xvfb's 24-bit TrueColor visual 0xRRGGBB.
        image = self.x.XGetImage(self.display, self.root, px, py, 1, 1, 0xFFFFFFFF, 2)
        if not image:
            return None
        value = self.x.XGetPixel(image, 0, 0)
        self.x.XDestroyImage(image)
        return ((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF)

    def centre(self):
        return self.pixel(self.width // 2, self.height // 2)

    def close(self):
        self.x.XCloseDisplay(self.display)


def _is_page_colour(pixel, tolerance=2):
    return pixel is not None and all(abs(a - b) <= tolerance for a, b in zip(pixel, PAGE_COLOUR))


START_PAGE = ("<!DOCTYPE html><html><head><title>start</title><style>html, body "
              "{ margin: 0; height: 100%%; background: %s; }</style></head><body></body></html>"
              % PAGE_CSS)


def start_up(work, reps):
    """Start-up to first paint: the seconds from starting the process (the
    `wine` command) to the first moment the pixel at the centre of the screen,
    polled about every millisecond from the X server, shows the colour of
    flipbook.html, a page that paints one colour over the whole window.
    Ours: viewer.exe with the development engine; peer: minimal_client.exe
    (bench/minimal_client.cpp) with the same engine, page and switches.
    Each program is closed (WM_CLOSE) and all its processes gone before the
    next start; one untimed start of each warms the session up first."""
    work = os.path.abspath(work)
    os.makedirs(work, exist_ok=True)
    pairs = []
    with winenv.WineSession() as session:
        probe = viewerlib.Probe(session)
        screen = _Screen(session.env["DISPLAY"])
        try:
            ours = _publication(os.path.join(work, "start-up-viewer"), START_PAGE)
            peer = _publication(os.path.join(work, "start-up-minimal"), START_PAGE, MINIMAL_CLIENT)
            sides = [(ours, "TfrmMain"), (peer, "MinimalClient")]

            def once(pub, window_class):
                # The last program's window has gone from the screen.
                viewerlib.wait_for(lambda: not _is_page_colour(screen.centre()), 10, 0.01)
                if _is_page_colour(screen.centre()):
                    raise RuntimeError("the page's colour is on the screen before the start")
                started = time.perf_counter()
                program = _Program(session, pub)
                seconds = None
                try:
                    deadline = started + 120
                    while time.perf_counter() < deadline:
                        if _is_page_colour(screen.centre()):
                            seconds = time.perf_counter() - started
                            break
                        if program.proc.poll() is not None:
                            raise RuntimeError("%s ended with %s before it painted"
                                               % (program.exe_name, program.proc.returncode))
                        time.sleep(0.001)
                finally:
                    program.close(probe, window_class)
                if seconds is None:
                    raise RuntimeError("%s painted nothing in 120 s" % program.exe_name)
                return seconds

            for pub, window_class in sides:
                once(pub, window_class)
            for rep in range(reps):
                pairs.append(_in_turns(rep, lambda: once(*sides[0]), lambda: once(*sides[1])))
        finally:
            screen.close()
            probe.close()
    return pairs


# ------------------------------------------------------------ first frames

# What the screen shows where no window is: a colour no program paints.
ROOT_COLOUR = 0xFF00FF
GRID_STEP = 20


class _Grabs:
    """The whole screen, grabbed from the X server as a grid of pixels
    (every GRID_STEP pixels each way): enough to tell a white, a dark or the
    settled page from each other, at some 5 ms a grab."""

    def __init__(self, display):
        self.screen = _Screen(display)
        x, d, root = self.screen.x, self.screen.display, self.screen.root
        x.XSetWindowBackground.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
        x.XClearWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XSetWindowBackground(d, root, ROOT_COLOUR)
        x.XClearWindow(d, root)
        x.XFlush(d)
        self.points = [(px, py) for py in range(GRID_STEP // 2, self.screen.height, GRID_STEP)
                       for px in range(GRID_STEP // 2, self.screen.width, GRID_STEP)]

    def grab(self):
        x, d, root = self.screen.x, self.screen.display, self.screen.root
        image = x.XGetImage(d, root, 0, 0, self.screen.width, self.screen.height,
                            0xFFFFFFFF, 2)
        if not image:
            return None
        try:
            return [x.XGetPixel(image, px, py) & 0xFFFFFF for px, py in self.points]
        finally:
            x.XDestroyImage(image)

    def close(self):
        self.screen.close()


def _share(grid, test):
    return sum(1 for p in grid if test(p)) / float(len(grid))


def _near(a, b, tolerance=12):
    return all(abs(((a >> s) & 0xFF) - ((b >> s) & 0xFF)) <= tolerance for s in (0, 8, 16))


class FirstFrames:
    """What one start showed: the seconds to its first frame and to the
    settled cover, and whether a white or a dark frame came before the
    cover (with the seconds of the first of each)."""

    def __init__(self, frames):
        settled = frames[-1][1]
        self.first = next((t for t, g in frames if _share(g, lambda p: p != ROOT_COLOUR) > 0.01),
                          None)
        self.cover = next((t for t, g in frames
                           if _share(list(zip(g, settled)), lambda ab: _near(*ab)) >= 0.97), None)
        before = [(t, g) for t, g in frames if self.cover is None or t < self.cover]
        # The engine's own background is white; a browser window made at
        # the restored size shows black until it is placed.
        self.white = next((t for t, g in before if _share(g, lambda p: p == 0xFFFFFF) >= 0.6),
                          None)
        settled_black = _share(settled, lambda p: p == 0)
        self.dark = next((t for t, g in before
                          if _share(g, lambda p: p == 0) >= settled_black + 0.05), None)
        # Once the cover was there, nothing of that kind shows again.
        after = [(t, g) for t, g in frames if self.cover is not None and t >= self.cover]
        self.white_after = next((t for t, g in after
                                 if _share(g, lambda p: p == 0xFFFFFF) >= 0.6), None)


def _frames_of(session, grabs, pub, window_class, probe, seconds=4.0):
    """Grabs the screen from the start of the program (the `wine` command)
    for `seconds`, then closes it."""
    viewerlib.wait_for(lambda: _share(grabs.grab(), lambda p: p == ROOT_COLOUR) > 0.99, 10, 0.05)
    frames = []
    started = time.perf_counter()
    program = _Program(session, pub)
    try:
        while True:
            t = time.perf_counter() - started
            grid = grabs.grab()
            if grid is not None:
                frames.append((t, grid))
            if t > seconds:
                break
            if program.proc.poll() is not None:
                raise RuntimeError("%s ended with %s" % (program.exe_name, program.proc.returncode))
    finally:
        program.close(probe, window_class)
    return FirstFrames(frames)


def first_frames(work, starts):
    """The first frames of the viewer and of the minimal client with the
    sample (without its local: shelf frame), `starts` starts each in turns
    in one Wine session: a list of (ours, peer) FirstFrames pairs. One
    untimed start of each warms the session up first."""
    work = os.path.abspath(work)
    os.makedirs(work, exist_ok=True)
    pairs = []
    with winenv.WineSession() as session:
        probe = viewerlib.Probe(session)
        grabs = _Grabs(session.env["DISPLAY"])
        try:
            ours = (_sample_publication(os.path.join(work, "frames-viewer")), "TfrmMain")
            peer = (_sample_publication(os.path.join(work, "frames-minimal"), MINIMAL_CLIENT),
                    "MinimalClient")
            for pub, window_class in (ours, peer):
                _frames_of(session, grabs, pub, window_class, probe, 2.0)
            for rep in range(starts):
                pairs.append(_in_turns(rep, lambda: _frames_of(session, grabs, *ours, probe),
                                       lambda: _frames_of(session, grabs, *peer, probe)))
        finally:
            grabs.close()
            probe.close()
    return pairs


# --------------------------------------------------------------- page runs

class _PageSession:
    """The viewer (or exe, whose window has window_class) with the
    development engine and a debugging port, showing a flipbook.html of the
    benchmark's; script runs in its page."""

    def __init__(self, work, name, page, exe=None, window_class="TfrmMain", env=None):
        self.window_class = window_class
        self.session = winenv.WineSession()
        self.session.__enter__()
        try:
            self.probe = viewerlib.Probe(self.session)
            self.pub = _publication(os.path.join(work, name), page, exe)
            self.port = _free_port()
            self.program = _Program(self.session, self.pub,
                                    ["--remote-debugging-port=%d" % self.port], env)
            target = devtools.wait_page(
                self.port, lambda p: p.get("url", "").endswith("flipbook.html"), 60)
            self.page = devtools.Page(target["webSocketDebuggerUrl"])
            # One evaluation may wait for a long stretch of the page's own work.
            self.page.sock.settimeout(600)
            # The target takes the page's address as soon as its navigation
            # starts, while about:blank may still be the document.
            if not viewerlib.wait_for(lambda: self.page.evaluate(
                    "/flipbook\\.html$/.test(location.pathname) && "
                    "document.readyState == 'complete'"), 30):
                raise RuntimeError("the benchmark page did not load")
        except BaseException:
            self.close()
            raise

    def evaluate(self, expression):
        return self.page.evaluate(expression)

    def wait_result(self, expression, timeout, interval):
        """Polls until expression gives a value; None when timeout passed."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            value = self.evaluate(expression)
            if value:
                return value
            time.sleep(interval)
        return None

    def close(self):
        try:
            if getattr(self, "page", None) is not None:
                self.page.close()
            if getattr(self, "program", None) is not None:
                self.program.close(self.probe, self.window_class)
            if getattr(self, "probe", None) is not None:
                self.probe.close()
        finally:
            self.session.__exit__(None, None, None)


# Times XHRs in the page. Each run fills results[id] with ms (from before the
# first request was made to the end of the last), the bytes received and the
# requests that failed; done says it is over.
XHR_PAGE = """<!DOCTYPE html><html><head><title>xhr</title><script>
var results = {};
function timeXhrs(id, urls) {
  var r = results[id] = {done: false, left: urls.length, bytes: 0, failed: 0, statuses: {}};
  r.start = performance.now();
  urls.forEach(function (url) {
    var xhr = new XMLHttpRequest();
    xhr.open("GET", url);
    xhr.responseType = "arraybuffer";
    xhr.onloadend = function () {
      var body = xhr.response;
      if (body) r.bytes += body.byteLength; else r.failed++;
      r.statuses[xhr.status] = (r.statuses[xhr.status] || 0) + 1;
      if (--r.left == 0) {
        r.ms = performance.now() - r.start;
        r.done = true;
      }
    };
    xhr.send();
  });
}
</script></head><body>xhr</body></html>
"""


def _xhr_runs(work, name, reps, ours_urls, peer_urls, expected_bytes, interval,
              peer_session=None):
    """Runs the same XHRs against local:// (ours) and file:// (peer) in turns
    in one page, or the peer's in the page of peer_session (a function of
    the work folder that makes it); a query string of its own per run keeps
    any cache out."""
    pairs = []
    bench = _PageSession(work, name, XHR_PAGE)
    peer_bench = bench
    try:
        if peer_session is not None:
            peer_bench = peer_session(work)
        run = 0

        def once(urls, bench):
            nonlocal run
            run += 1
            rid = "r%d" % run
            tagged = ["%s?run=%d" % (u, run) for u in urls]
            bench.evaluate("timeXhrs(%s, %s)" % (json.dumps(rid), json.dumps(tagged)))
            r = bench.wait_result("results.%s.done && results.%s" % (rid, rid), 600, interval)
            if r is None:
                raise RuntimeError("the XHRs of %s did not end in 600 s" % urls[0])
            if r["failed"] or r["bytes"] != expected_bytes:
                raise RuntimeError("%s: %d bytes, %d failed (statuses %s), %d bytes expected"
                                   % (urls[0], r["bytes"], r["failed"], r["statuses"],
                                      expected_bytes))
            # What is left of the run's bodies goes before the next run.
            bench.evaluate("delete results.%s" % rid)
            return r["ms"] / 1000.0

        for rep in range(reps):
            pairs.append(_in_turns(rep, lambda: once(ours_urls, bench),
                                   lambda: once(peer_urls, peer_bench)))
    finally:
        bench.close()
        if peer_bench is not bench:
            peer_bench.close()
    return pairs


def _write_file(path, size, seed):
    """A file of size bytes of varied content; kept when it is there already."""
    if os.path.isfile(path) and os.path.getsize(path) == size:
        return
    block = bytes((i * 131 + seed * 7 + (i >> 8)) & 0xFF for i in range(65536))
    with open(path + ".new", "wb") as f:
        left = size
        while left > 0:
            f.write(block[:min(left, len(block))])
            left -= len(block)
    os.replace(path + ".new", path)


LARGE_SIZE = 100 * 1024 * 1024


def xhr_large(work, reps):
    """One 100 MiB file read by one XHR (responseType "arraybuffer"): the
    seconds the page's performance.now() counts from before the request is
    made to its loadend, read back through the debugging port. Ours: the
    file through local://Z/...; peer: the engine's own file:///Z:/... . Both
    run in turns in one viewer process, from its flipbook.html (a file page
    with universal access); each run checks that every byte arrived."""
    work = os.path.abspath(work)
    data = os.path.join(work, "xhr-large")
    os.makedirs(data, exist_ok=True)
    path = os.path.join(data, "large.bin")
    _write_file(path, LARGE_SIZE, 1)
    return _xhr_runs(work, "xhr-large-viewer", reps, [_local_url(path)], [_file_url(path)],
                     LARGE_SIZE, 0.02)


SMALL_COUNT = 500
SMALL_SIZE = 4096


def _small_files(work):
    work = os.path.abspath(work)
    data = os.path.join(work, "xhr-small")
    os.makedirs(data, exist_ok=True)
    paths = []
    for i in range(SMALL_COUNT):
        path = os.path.join(data, "small-%03d.bin" % i)
        _write_file(path, SMALL_SIZE, i)
        paths.append(path)
    return work, paths


def xhr_small_least(work, reps):
    """The 500 XHRs of xhr_small through local://Z/... in the viewer and in
    the minimal client serving local: the least way there is
    (MINIMAL_LOCAL_SCHEME, bench/minimal_client.cpp, which also gives it the
    empty request handler that every request costs the engine its time
    for), in turns, each program in a session of its own: what our handler
    adds to the engine's own path for a custom scheme."""
    work, paths = _small_files(work)
    urls = [_local_url(p) for p in paths]

    def least(work):
        return _PageSession(work, "xhr-small-minimal", XHR_PAGE, MINIMAL_CLIENT, "MinimalClient",
                            {"MINIMAL_LOCAL_SCHEME": "1"})
    return _xhr_runs(work, "xhr-small-viewer", reps, urls, urls, SMALL_COUNT * SMALL_SIZE, 0.01,
                     least)


def xhr_small(work, reps):
    """500 XHRs (responseType "arraybuffer") for 500 different 4 KiB files,
    all started at once from one script: the seconds the page's
    performance.now() counts from before the first request is made to the
    loadend of the last, read back through the debugging port. Ours: the
    files through local://Z/...; peer: the engine's own file:///Z:/... , in
    turns in one viewer process; each run checks that every byte arrived."""
    work, paths = _small_files(work)
    return _xhr_runs(work, "xhr-small-viewer", reps, [_local_url(p) for p in paths],
                     [_file_url(p) for p in paths], SMALL_COUNT * SMALL_SIZE, 0.01)


# ------------------------------------------------------------- folder page

def _make_folder(folder, entries):
    """entries files: empty ones and sparse ones of sizes from bytes to
    gigabytes, with last write times spread over some twenty years."""
    stamp = os.path.join(os.path.dirname(folder), os.path.basename(folder) + ".made")
    if os.path.isfile(stamp) and os.path.isdir(folder) and len(os.listdir(folder)) == entries:
        return
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    base = 946684800  # 2000-01-01 UTC
    for i in range(entries):
        path = os.path.join(folder, "entry-%06d.dat" % i)
        with open(path, "wb") as f:
            if i % 4:
                f.truncate((i * 7919) % (1 << (8 + i % 25)))
        t = base + (i * 104729) % (20 * 365 * 86400)
        os.utime(path, (t, t))
    with open(stamp, "w") as f:
        f.write("%d\n" % entries)


# What the poll reads of the page: its address, the start of its navigation,
# its readyState, the rows of its listing table once the page is complete,
# and the milliseconds since navigationStart on the page's own clock. The
# engine's own listing builds the same table#table as ours: the header row
# (in the tbody the parser makes for it), then one row per addRow, the
# parent's first.
POLL = """(function () {
  var t = performance.timing, s = document.readyState, rows = -1;
  if (s == "complete") {
    var table = document.getElementById("table");
    if (table && table.rows) rows = table.rows.length;
  }
  return [location.href, t.navigationStart, s, rows, Date.now() - t.navigationStart];
})()"""


BENCH_EXE = os.path.join(BUILD_DIR, "bench", "bench.exe")
ADD_ROW = b"function addRow(name, url, isdir, size, date_modified) {"


def _rowless_page(session, folder, dest):
    """The folder page of folder as the viewer serves it (bench.exe page),
    but with an addRow that does nothing: what is left is the engine's
    parsing of the page and of its row scripts."""
    page = dest + ".full"
    out = session.run(["wine", BENCH_EXE, "page", viewerlib.unix_to_wine(folder),
                       viewerlib.unix_to_wine(page)], capture_output=True)
    if out.returncode != 0:
        raise RuntimeError("bench.exe page: exit %d" % out.returncode)
    with open(page, "rb") as f:
        data = f.read()
    if ADD_ROW not in data:
        raise RuntimeError("the folder page has no addRow to silence")
    with open(dest, "wb") as f:
        f.write(data.replace(ADD_ROW, b"function addRow() {}\r\nfunction unused(name, url, "
                             b"isdir, size, date_modified) {", 1))


def folder_page(work, reps, entries, bound=300.0, interval=0.02, peer="file"):
    """The folder page of a folder of `entries` files: the seconds from the
    navigationStart of the new page to the first poll (through the
    debugging port, every `interval` s) that sees it complete: readyState
    "complete" and every row in its table (entries, the parent row and the
    header row), on the page's own clock. Ours: local://Z/... (the viewer's
    folder page); peer: file:///Z:/... (the engine's own listing), in the
    minimal client with the same engine and settings, since the viewer
    hands a file: folder to the shell. The two run in turns, each navigation
    from the session's own page. With peer="rowless" the peer is instead our
    own page with an addRow that does nothing, read through file:///Z:/...
    in the viewer, complete when its readyState is: the engine's share of
    the time.

    Every figure is a Measured: its gap is the longest wait for the page to
    answer a poll (a page busy with its rows answers late). A run is cut off
    at the first poll after `bound` seconds: its figure is then the time it
    had run, with complete=False and a note of the rows in the table."""
    work = os.path.abspath(work)
    folder = os.path.join(work, "folder-%d" % entries)
    _make_folder(folder, entries)
    pairs = []
    sessions = [_PageSession(work, "folder-viewer", XHR_PAGE)]
    try:
        ours_bench = peer_bench = sessions[0]
        if peer == "rowless":
            rowless = os.path.join(work, "folder-%d-rowless.html" % entries)
            _rowless_page(ours_bench.session, folder, rowless)
            peer_url, peer_rows = _file_url(rowless), 1
        else:
            peer_bench = _PageSession(work, "folder-minimal", XHR_PAGE, MINIMAL_CLIENT,
                                      "MinimalClient")
            sessions.append(peer_bench)
            peer_url, peer_rows = _file_url(folder) + "/", entries + 2

        # Each navigation starts from the session's own page: the viewer
        # keeps about:blank out of the main frame once its book has loaded.
        def blank(bench):
            url = _file_url(os.path.join(bench.pub.folder, "flipbook.html"))
            before = bench.evaluate("performance.timing.navigationStart")
            bench.page.call("Page.navigate", url=url)
            if not bench.wait_result("location.href.toLowerCase() == %s && "
                                     "document.readyState == 'complete' && "
                                     "performance.timing.navigationStart != %s"
                                     % (json.dumps(url.lower()), json.dumps(before)), 120, 0.05):
                raise RuntimeError("the session's page did not load again")

        def once(bench, url, want):
            blank(bench)
            before = bench.evaluate("performance.timing.navigationStart")
            bench.page.call("Page.navigate", url=url)
            started = time.time()
            seen = None  # (readyState, rows, ms) of the last poll of the new page
            gap = 0.0
            while True:
                href, nav_start, state, rows, ms = bench.evaluate(POLL)
                # The host comes back lower-cased: local://z/...
                if href.lower() == url.lower() and nav_start != before:
                    if seen is not None:
                        gap = max(gap, (ms - seen[2]) / 1000.0)
                    seen = (state, rows, ms)
                    if state == "complete" and rows == want:
                        return Measured(ms / 1000.0, gap=gap)
                if time.time() - started > bound:
                    if seen is None:
                        return Measured(time.time() - started, False, "the page did not start")
                    rows = bench.evaluate("document.getElementById('table') ? "
                                          "document.getElementById('table').rows.length : -1")
                    return Measured(seen[2] / 1000.0, False, "readyState %s, %d of %d rows"
                                    % (seen[0], rows, want), gap)
                time.sleep(interval)

        for rep in range(reps):
            pairs.append(_in_turns(rep,
                                   lambda: once(ours_bench, _local_url(folder) + "/", entries + 2),
                                   lambda: once(peer_bench, peer_url, peer_rows)))
        for bench in sessions:
            blank(bench)
    finally:
        for bench in sessions:
            bench.close()
    return pairs


# ---------------------------------------------------------------- memory

SAMPLE = os.path.join(ROOT, "sample")
# The sample's page of a folder through local:, which the minimal client
# has no scheme for: left out on both sides, so both show the same pages.
SHELF = 'id="shelf"'


def _sample_publication(folder, exe=None, shelf=False):
    """The sample publication, without its shelf frame unless shelf, for
    the viewer or for exe."""
    pub = _publication(folder, None, exe)
    shutil.copytree(SAMPLE, pub.folder, dirs_exist_ok=True)
    if shelf:
        return pub
    page = os.path.join(pub.folder, "flipbook.html")
    with open(page, encoding="utf-8") as f:
        text = f.read()
    if SHELF not in text:
        raise RuntimeError("the sample has no shelf frame to leave out")
    with open(page, "w", encoding="utf-8") as f:
        f.write(text.replace(SHELF, 'id="no-shelf"'))
    return pub


def private_bytes(session, exe_name):
    """The private bytes (Private_Clean + Private_Dirty of smaps_rollup) of
    every process of exe_name in the session, summed, and of its renderer
    alone."""
    total = renderer = 0
    for pid in _engine_processes(session, exe_name):
        try:
            with open("/proc/%d/smaps_rollup" % pid) as f:
                kib = sum(int(line.split()[1]) for line in f
                          if line.startswith(("Private_Clean:", "Private_Dirty:")))
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                is_renderer = b"--type=renderer" in f.read()
        except OSError:
            continue
        total += kib * 1024
        if is_renderer:
            renderer += kib * 1024
    return total, renderer


class MemoryRun:
    """What one program's memory did over its reloads, in bytes."""

    def __init__(self, cover, first, last, renderer_first, renderer_last):
        self.cover, self.first, self.last = cover, first, last
        self.renderer_first, self.renderer_last = renderer_first, renderer_last

    @property
    def growth(self):
        return self.last - self.first

    @property
    def renderer_growth(self):
        return self.renderer_last - self.renderer_first


def _reloads_of(work, name, exe, window_class, reloads, shelf=False):
    """One program with the sample: its memory once the cover is at rest,
    after the first reload and after the last, each reload a navigation of
    the main frame to the same address through the debugging port (as the
    viewer's F5 is one), waited for until the book is at rest again."""
    with winenv.WineSession() as session:
        probe = viewerlib.Probe(session)
        try:
            pub = _sample_publication(os.path.join(work, name), exe, shelf)
            port = _free_port()
            program = _Program(session, pub, ["--remote-debugging-port=%d" % port])
            try:
                target = devtools.wait_page(
                    port, lambda p: p.get("url", "").endswith("flipbook.html"), 60)
                page = devtools.Page(target["webSocketDebuggerUrl"])
                at_rest = ("window.flipbook && flipbook.page() === 1 && !flipbook.busy() && "
                           "document.readyState == 'complete' && "
                           "performance.timing.navigationStart != %s")
                url = None

                def settle(before):
                    if not viewerlib.wait_for(lambda: page.evaluate(at_rest % before), 60, 0.05):
                        raise RuntimeError("%s: the book did not come to rest" % name)
                    # The engine's own work after the load, alike on both sides.
                    time.sleep(0.5)

                settle(0)
                url = page.evaluate("location.href")
                cover = private_bytes(session, program.exe_name)
                marks = []
                for i in range(reloads):
                    before = page.evaluate("performance.timing.navigationStart")
                    page.call("Page.navigate", url=url)
                    settle(before)
                    if i == 0 or i == reloads - 1:
                        marks.append(private_bytes(session, program.exe_name))
                page.close()
                return MemoryRun(cover[0], marks[0][0], marks[-1][0], marks[0][1], marks[-1][1])
            finally:
                program.close(probe, window_class)
        finally:
            probe.close()


def memory_reloads(work, reloads, rounds):
    """The viewer's and the minimal client's memory over `reloads` reloads
    of the sample (without its local: shelf frame), `rounds` rounds in
    turns, each program in a Wine session of its own: a list of (ours,
    peer) MemoryRun pairs."""
    work = os.path.abspath(work)
    os.makedirs(work, exist_ok=True)
    return [_in_turns(r, lambda: _reloads_of(work, "memory-viewer", None, "TfrmMain", reloads),
                      lambda: _reloads_of(work, "memory-minimal", MINIMAL_CLIENT,
                                          "MinimalClient", reloads))
            for r in range(rounds)]


if __name__ == "__main__":
    # A quick look: python3 bench/devengine.py NAME [REPS [ENTRIES]]
    name = sys.argv[1]
    reps = int(sys.argv[2]) if len(sys.argv) > 2 else 2
    work = os.path.join(ROOT, "build", "bench", "devengine")
    if name == "folder_page":
        entries = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
        result = folder_page(work, reps, entries)
    elif name == "first_frames":
        def at(t):
            return "-" if t is None else "%.3f" % t
        for ours, peer in first_frames(work, reps):
            print("first_frames  ours first %s white %s dark %s cover %s (white after %s)  |  "
                  "peer first %s white %s dark %s cover %s"
                  % (at(ours.first), at(ours.white), at(ours.dark), at(ours.cover),
                     at(ours.white_after), at(peer.first), at(peer.white), at(peer.dark),
                     at(peer.cover)), flush=True)
        sys.exit(0)
    elif name == "memory_reloads":
        reloads = int(sys.argv[3]) if len(sys.argv) > 3 else 25
        for ours, peer in memory_reloads(work, reloads, reps):
            print("memory_reloads  ours %+.1f MiB (renderer %+.1f)  peer %+.1f MiB (renderer "
                  "%+.1f)  ours after the cover %.1f MiB, peer %.1f MiB"
                  % (ours.growth / 2 ** 20, ours.renderer_growth / 2 ** 20,
                     peer.growth / 2 ** 20, peer.renderer_growth / 2 ** 20,
                     ours.cover / 2 ** 20, peer.cover / 2 ** 20), flush=True)
        sys.exit(0)
    else:
        result = globals()[name](work, reps)
    for ours, peer in result:
        gaps = ""
        if isinstance(ours, Measured) and ours.gap is not None and peer.gap is not None:
            gaps = "  (poll gaps %.3f, %.3f)" % (ours.gap, peer.gap)
        print("%-12s ours %r  peer %r%s" % (name, ours, peer, gaps))
