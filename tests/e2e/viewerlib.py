"""Running the real viewer.exe under Wine for end-to-end tests.

A test builds a publication folder (the viewer, an engine, a flipbook.html
and maybe a title.dat), starts the viewer there inside a WineSession, and
looks at it with the probe (a Windows program of ours that reports windows
and presses buttons) and, for the test engine, at the engine's log.
"""

import json
import os
import shutil
import subprocess
import sys
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import winenv  # noqa: E402

# Paths of the build, given by CTest through the environment.
BUILD = {
    "viewer": os.environ.get("VIEWER_EXE", ""),
    "probe": os.environ.get("PROBE_EXE", ""),
    "shelllog": os.environ.get("SHELLLOG_EXE", ""),
    "dragsource": os.environ.get("DRAGSOURCE_EXE", ""),
    "test_engine": os.environ.get("TEST_ENGINE_DIR", ""),
    "missing_export_engine": os.environ.get("MISSING_EXPORT_ENGINE_DIR", ""),
    "adapter": os.environ.get("DEV_ENGINE_ADAPTER", ""),
    "dev_engine": os.environ.get("DEV_ENGINE_DIR",
                                 os.path.join(winenv.ROOT, "build", "engine", "cef")),
    "sample": os.path.join(winenv.ROOT, "sample"),
}

ARCH = os.environ.get("VIEWER_ARCH", "x86_64")

# The engine's runtime files the viewer looks for before it starts the
# engine; the test engine needs none of them, so they are left empty.
RUNTIME_FILES = ("icudtl.dat", "natives_blob.bin", "cef.pak", "cef_100_percent.pak",
                 os.path.join("locales", "en-US.pak"))

WS_CAPTION = 0x00C00000
WS_THICKFRAME = 0x00040000
WS_MAXIMIZE = 0x01000000
WS_VISIBLE = 0x10000000


def unix_to_wine(path):
    """The Z: drive path Wine gives a Unix path."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wait_for(predicate, timeout=10.0, interval=0.05):
    deadline = time.time() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.time() > deadline:
            return value
        time.sleep(interval)


class Probe:
    """A long-running probe.exe answering one JSON line per command."""

    def __init__(self, session):
        self.err_path = os.path.join(session.tmp, "probe.err")
        with open(self.err_path, "w") as err:
            self.proc = session.popen(["wine", BUILD["probe"]], stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, stderr=err,
                                      text=True, encoding="utf-8")
        self.lock = threading.Lock()

    def ask(self, *words):
        with self.lock:
            try:
                self.proc.stdin.write(" ".join(str(w) for w in words) + "\n")
                self.proc.stdin.flush()
                line = self.proc.stdout.readline()
            except BrokenPipeError:
                line = ""
        if not line:
            try:
                code = self.proc.wait(5)
            except subprocess.TimeoutExpired:
                code = "none yet"
            raise RuntimeError("the probe ended (exit %s) before answering %r: %s"
                               % (code, words, self.stderr_tail()))
        return json.loads(line)

    def stderr_tail(self):
        try:
            with open(self.err_path, errors="replace") as f:
                return f.read()[-2000:] or "nothing on its stderr"
        except OSError as e:
            return str(e)

    def close(self):
        if self.proc.poll() is None:
            try:
                self.proc.stdin.write("quit\n")
                self.proc.stdin.flush()
                self.proc.wait(5)
            except (OSError, subprocess.TimeoutExpired):
                self.proc.kill()


class Publication:
    """A folder with the viewer and an engine, ready to start."""

    def __init__(self, folder, engine="test", flipbook=None, title=None, exe_name="viewer.exe",
                 without=()):
        self.folder = folder
        self.folder_wine = unix_to_wine(folder)
        os.makedirs(folder, exist_ok=True)
        self.exe = os.path.join(folder, exe_name)
        shutil.copy(BUILD["viewer"], self.exe)
        if engine in ("test", "missing-export"):
            library = BUILD["test_engine" if engine == "test" else "missing_export_engine"]
            shutil.copy(os.path.join(library, "libcef.dll"), folder)
            for name in RUNTIME_FILES:
                if name not in without:
                    os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
                    open(os.path.join(folder, name), "wb").close()
        elif engine == "dev":
            for name in os.listdir(BUILD["dev_engine"]):
                src = os.path.join(BUILD["dev_engine"], name)
                dst = os.path.join(folder, "libcef2454.dll" if name == "libcef.dll" else name)
                if os.path.isdir(src):
                    shutil.copytree(src, dst, dirs_exist_ok=True)
                else:
                    shutil.copy(src, dst)
            shutil.copy(BUILD["adapter"], os.path.join(folder, "libcef.dll"))
        elif engine is not None:
            raise ValueError(engine)
        for name in without:
            path = os.path.join(folder, "libcef2454.dll" if name == "libcef.dll" else name)
            if os.path.isdir(path):
                shutil.rmtree(path)
            elif os.path.exists(path):
                os.remove(path)
        if flipbook is not None:
            with open(os.path.join(folder, "flipbook.html"), "w", encoding="utf-8") as f:
                f.write(flipbook)
        if title is not None:
            with open(os.path.join(folder, "title.dat"), "wb") as f:
                f.write(title)


class ViewerRun:
    """One start of the viewer, with the test engine's log and commands."""

    def __init__(self, session, publication, args=(), env=None, cwd=None, shell_log=None):
        self.session = session
        self.publication = publication
        self.log_path = os.path.join(session.tmp, "engine-%d.log" % id(self))
        self.commands_path = os.path.join(session.tmp, "commands-%d.txt" % id(self))
        open(self.commands_path, "w").close()
        e = dict(session.env)
        e["TESTCEF_LOG"] = unix_to_wine(self.log_path)
        e["TESTCEF_COMMANDS"] = unix_to_wine(self.commands_path)
        if shell_log:
            e["SHELLLOG"] = unix_to_wine(shell_log)
        if env:
            e.update(env)
        self.proc = session.popen(["wine", publication.exe] + list(args), env=e,
                                  cwd=cwd or publication.folder,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def log(self):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def events(self, name):
        """Log lines of one event, as dicts of their key=value fields."""
        return [parse_fields(l) for l in self.log() if event_of(l) == name]

    def wait_event(self, name, timeout=10.0, count=1):
        return wait_for(lambda: len(self.events(name)) >= count and self.events(name), timeout)

    def command(self, line):
        with open(self.commands_path, "a") as f:
            f.write(line + "\n")

    def wait(self, timeout=30):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()


def windows_args(command_line):
    """A command line split as CommandLineToArgvW splits it."""
    args, arg, quoted, i, started = [], [], False, 0, False
    while i < len(command_line):
        c = command_line[i]
        if c == "\\":
            n = 0
            while i < len(command_line) and command_line[i] == "\\":
                n += 1
                i += 1
            if i < len(command_line) and command_line[i] == '"':
                arg.append("\\" * (n // 2))
                if n % 2:
                    arg.append('"')
                    i += 1
            else:
                arg.append("\\" * n)
            started = True
            continue
        if c == '"':
            if quoted and i + 1 < len(command_line) and command_line[i + 1] == '"':
                arg.append('"')
                i += 1
            else:
                quoted = not quoted
            started = True
        elif c in " \t" and not quoted:
            if started:
                args.append("".join(arg))
                arg, started = [], False
        else:
            arg.append(c)
            started = True
        i += 1
    if started:
        args.append("".join(arg))
    return args


def event_of(line):
    parts = line.split(" ", 3)
    return parts[2] if len(parts) >= 3 else None


def parse_fields(line):
    """'<pid> <thread> <event> k=v k="quoted \\" text"' as a dict."""
    fields = {}
    parts = line.split(" ", 3)
    if len(parts) < 3:
        return fields
    fields["_pid"], fields["_thread"], fields["_event"] = parts[0], parts[1], parts[2]
    rest = parts[3] if len(parts) > 3 else ""
    i = 0
    while i < len(rest):
        while i < len(rest) and rest[i] == " ":
            i += 1
        eq = rest.find("=", i)
        if eq < 0:
            break
        key = rest[i:eq]
        i = eq + 1
        if i < len(rest) and rest[i] == '"':
            i += 1
            value = []
            while i < len(rest) and rest[i] != '"':
                if rest[i] == "\\" and i + 1 < len(rest):
                    i += 1
                    c = rest[i]
                    if c == "n":
                        value.append("\n")
                    elif c == "r":
                        value.append("\r")
                    elif c == "t":
                        value.append("\t")
                    elif c == "x" and i + 2 < len(rest):
                        value.append(chr(int(rest[i + 1:i + 3], 16)))
                        i += 2
                    else:
                        value.append(c)
                else:
                    value.append(rest[i])
                i += 1
            i += 1
            fields[key] = "".join(value)
        else:
            end = rest.find(" ", i)
            end = len(rest) if end < 0 else end
            fields[key] = rest[i:end]
            i = end
    return fields


class ViewerTestCase(unittest.TestCase):
    """A test with its own Wine session (prefix, wineserver, display)."""

    locale = "en_US.UTF-8"
    tz = "UTC"
    screen_size = "1280x1024x24"

    def setUp(self):
        self.session = winenv.WineSession(self.locale, self.tz, size=self.screen_size)
        self.session.__enter__()
        self.addCleanup(self.session.__exit__, None, None, None)
        self.probe = Probe(self.session)
        self.addCleanup(self.probe.close)
        # The viewer writes here each callback the engine made on a thread
        # the engine does not promise for it.
        self.thread_check = os.path.join(self.session.tmp, "thread-check.txt")
        self.session.env["VIEWER_THREAD_CHECK"] = unix_to_wine(self.thread_check)
        self.addCleanup(self.check_threads)

    def check_threads(self):
        try:
            with open(self.thread_check, encoding="utf-8", errors="replace") as f:
                wrong = f.read().splitlines()
        except FileNotFoundError:
            return
        if wrong:
            self.fail("callbacks on the wrong thread:\n  " + "\n  ".join(wrong))

    def publication(self, name="pub", **kw):
        return Publication(os.path.join(self.session.tmp, name), **kw)

    def start(self, publication, **kw):
        run = ViewerRun(self.session, publication, **kw)
        self.addCleanup(run.kill)
        return run

    def capture_shell(self, *document_types):
        """Makes the programs the shell would start for web, mail and local
        addresses, for folders and for documents of the given types (".epub"
        when none is given) a logger of ours; returns the log, one line per start: the
        command line and the working directory it got."""
        log = os.path.join(self.session.tmp, "shell-%d.log" % len(os.listdir(self.session.tmp)))
        command = '"%s" "%%1"' % unix_to_wine(BUILD["shelllog"])
        command = command.replace("\\", "\\\\").replace('"', '\\"')
        lines = []
        for proto in ("http", "https", "ftp", "mailto", "tel", "local"):
            lines += ["[HKEY_LOCAL_MACHINE\\Software\\Classes\\%s]" % proto,
                      '@="URL:%s"' % proto, '"URL Protocol"=""', "",
                      "[HKEY_LOCAL_MACHINE\\Software\\Classes\\%s\\shell\\open\\command]" % proto,
                      '@="%s"' % command, ""]
        for document_type in document_types or (".epub",):
            lines += ["[HKEY_LOCAL_MACHINE\\Software\\Classes\\%s]" % document_type,
                      '@="viewertestdoc"', ""]
        # Folders too: the shell opens them through these classes.
        for progid in ("viewertestdoc", "Folder", "Directory"):
            lines += ["[HKEY_LOCAL_MACHINE\\Software\\Classes\\%s\\shell\\open\\command]" % progid,
                      '@="%s"' % command, ""]
        self.session.reg_import("\r\n".join(lines) + "\r\n")
        return log

    def shell_starts(self, log):
        """The starts the logger recorded: (command line, working directory)."""
        try:
            with open(log, encoding="utf-8", errors="replace") as f:
                # A line the logger is still writing has no end yet.
                rows = [l.rstrip("\n").split("\t") for l in f if l.endswith("\n")]
        except FileNotFoundError:
            return []
        return [(r[0][len("cmdline="):], r[1][len("cwd="):]) for r in rows if len(r) >= 2]

    def main_window(self, timeout=30000):
        info = self.probe.ask("wait-window", "TfrmMain", timeout)
        self.assertIsNotNone(info, "no main window")
        return info

    def close_viewer(self, run, window):
        self.probe.ask("post", window["hwnd"], 0x0010, 0, 0)  # WM_CLOSE
        return run.wait(30)

    def start_behind_a_box(self):
        """Starts a publication whose title.dat is held open without sharing:
        the viewer reports it in a box, a modal loop inside the window's first
        show. Returns the publication, the run and the box."""
        pub = self.publication(flipbook="<p>x</p>", title=b"Locked\r\n")
        self.assertTrue(self.probe.ask("lock", pub.folder_wine + "\\title.dat"))
        run = self.start(pub)
        box = self.probe.ask("wait-dialog", 30000)
        self.assertIsNotNone(box)
        return pub, run, box

    def click_centre(self, info):
        """Clicks the middle of the client area of a window, given its info."""
        x = info["origin"][0] + info["client"][2] // 2
        y = info["origin"][1] + info["client"][3] // 2
        self.session.xdotool("mousemove", str(x), str(y), "click", "1")

    def page_key(self, run, name):
        """Presses a key with the focus in the test engine's page and waits
        for its key-up there. Every key ends in a key-up at the page, whether
        or not its key-down went to an action; the action was posted then, and
        posted messages are taken before input, so it has run by the time the
        key-up comes."""
        before = len(run.events("key"))
        self.session.xdotool("key", name)
        self.assertTrue(wait_for(lambda: len(run.events("key")) > before and
                                 run.events("key")[-1]["msg"] in ("WM_KEYUP", "WM_SYSKEYUP"),
                                 5), "no key-up for " + name)
