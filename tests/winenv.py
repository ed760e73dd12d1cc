#!/usr/bin/env python3
"""A Wine prefix and an X display of its own for one test command.

Every run gets a copy of the template prefix that set-up made (hard links
for the bulk of it, real copies of the registry files, which Wine rewrites in
place), its own wineserver and its own Xvfb display, so runs never see each
other's windows, registry or files. Used from CTest as

    winenv.py [--locale L] [--tz Z] -- wine program.exe args...

and from the end-to-end tests as a module (WineSession).
"""

import argparse
import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WINE_DIR = os.environ.get("VIEWER_WINE_DIR", os.path.join(ROOT, "build", "wine"))
TEMPLATE = os.path.join(WINE_DIR, "template")
REG_FILES = ("system.reg", "user.reg", "userdef.reg")
# Raised whenever make_template() changes what it puts in the template, so
# that set-up makes it anew.
TEMPLATE_VERSION = "2"
TEMPLATE_STAMP = os.path.join(TEMPLATE, ".viewer-template-version")

# Fonts the development engine asks for by name; without them its renderer
# dies on the first text layout. The CJK face lets the hint's Chinese text
# show in the UI fonts.
FONT_REPLACEMENTS = {
    "Times New Roman": "Liberation Serif",
    "Arial": "Liberation Sans",
    "Microsoft Sans Serif": "Liberation Sans",
    "Segoe UI": "Liberation Sans",
    "Sans": "Liberation Sans",
    "Courier New": "Liberation Mono",
    "SimSun": "WenQuanYi Micro Hei",
    "MS Song": "WenQuanYi Micro Hei",
    "NSimSun": "WenQuanYi Micro Hei",
}


LOCALES = os.path.join(ROOT, "build", "locale")


def base_env(locale="en_US.UTF-8", tz="UTC"):
    env = dict(os.environ)
    # The compiled locales of set-up; Wine's file names follow the locale.
    if os.path.isdir(LOCALES):
        env["LOCPATH"] = LOCALES
    env.update({
        "WINEDEBUG": os.environ.get("WINEDEBUG", "-all"),
        # No Mono or Gecko installers: nothing here needs them.
        "WINEDLLOVERRIDES": "mscoree=;mshtml=",
        "LC_ALL": locale,
        "LANG": locale,
        "TZ": tz,
    })
    return env


def die_with_parent():
    """In a child before exec: end it when the process that started it ends,
    so a test killed on a timeout leaves no X server behind."""
    try:
        ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except OSError:
        pass


class Xvfb:
    """An X server on a free display number."""

    def __init__(self, size="1280x1024x24"):
        r, w = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", size, "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=die_with_parent)
        os.close(w)
        number = b""
        deadline = time.time() + 20
        while not number.endswith(b"\n") and time.time() < deadline:
            chunk = os.read(r, 16)
            if not chunk:
                break
            number += chunk
        os.close(r)
        if not number.strip():
            self.proc.kill()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number.decode().strip()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()


def copy_template(dest):
    if not os.path.isfile(os.path.join(TEMPLATE, "system.reg")):
        raise RuntimeError("no Wine template prefix at %s: run scripts/setup.sh" % TEMPLATE)
    subprocess.check_call(["cp", "-al", TEMPLATE, dest])
    for name in REG_FILES:
        path = os.path.join(dest, name)
        if os.path.exists(path):
            with open(path, "rb") as f:
                data = f.read()
            os.unlink(path)
            with open(path, "wb") as f:
                f.write(data)


class WineSession:
    """A private prefix, wineserver and display; use as a context manager."""

    def __init__(self, locale="en_US.UTF-8", tz="UTC", keep=False, size="1280x1024x24"):
        self.locale, self.tz, self.keep, self.size = locale, tz, keep, size
        self.tmp = None
        self.xvfb = None

    def __enter__(self):
        os.makedirs(os.path.join(WINE_DIR, "runs"), exist_ok=True)
        self.tmp = tempfile.mkdtemp(prefix="run-", dir=os.path.join(WINE_DIR, "runs"))
        self.prefix = os.path.join(self.tmp, "prefix")
        copy_template(self.prefix)
        self.xvfb = Xvfb(self.size)
        self.env = base_env(self.locale, self.tz)
        self.env["WINEPREFIX"] = self.prefix
        # The display must be set before the first Wine process of the
        # prefix starts: that process starts Wine's desktop, which keeps it.
        self.env["DISPLAY"] = self.xvfb.display
        # It outlives its last client by some seconds only, so a test killed
        # on a timeout leaves no wineserver behind either.
        subprocess.check_call(["wineserver", "-p30"], env=self.env)
        return self

    def __exit__(self, *exc):
        subprocess.call(["wineserver", "-k"], env=self.env,
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            subprocess.call(["wineserver", "-w"], env=self.env, timeout=20)
        except subprocess.TimeoutExpired:
            pass
        self.xvfb.stop()
        if not self.keep:
            shutil.rmtree(self.tmp, ignore_errors=True)
        return False

    @property
    def drive_c(self):
        return os.path.join(self.prefix, "drive_c")

    def map_drive(self, letter, unix_dir):
        """Makes unix_dir the root of drive letter (e.g. 'r')."""
        link = os.path.join(self.prefix, "dosdevices", letter.lower() + ":")
        if os.path.lexists(link):
            os.unlink(link)
        os.symlink(os.path.abspath(unix_dir), link)

    def run(self, argv, timeout=600, **kw):
        kw.setdefault("env", self.env)
        return subprocess.run(argv, timeout=timeout, **kw)

    def popen(self, argv, **kw):
        kw.setdefault("env", self.env)
        return subprocess.Popen(argv, **kw)

    def reg_add(self, key, name, data, kind="REG_SZ"):
        argv = ["wine", "reg", "add", key, "/f", "/t", kind, "/d", str(data)]
        argv[4:4] = ["/ve"] if name is None else ["/v", name]
        self.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def reg_import(self, text):
        path = os.path.join(self.tmp, "import.reg")
        with open(path, "w", encoding="utf-16") as f:
            f.write("Windows Registry Editor Version 5.00\r\n\r\n" + text)
        self.run(["wine", "regedit", "/S", path], check=True,
                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def screenshot(self, path):
        subprocess.check_call(["import", "-display", self.env["DISPLAY"], "-window", "root", path],
                              env=self.env)

    def xdotool(self, *args):
        return subprocess.run(["xdotool"] + list(args), env=self.env, check=True,
                              stdout=subprocess.PIPE, text=True).stdout


def make_template():
    """Creates the template prefix once; later calls do nothing."""
    try:
        if open(TEMPLATE_STAMP).read().strip() == TEMPLATE_VERSION:
            return
    except OSError:
        pass
    shutil.rmtree(TEMPLATE, ignore_errors=True)
    os.makedirs(WINE_DIR, exist_ok=True)
    work = TEMPLATE + ".new"
    shutil.rmtree(work, ignore_errors=True)
    xvfb = Xvfb()
    env = base_env()
    env.update({"WINEPREFIX": work, "DISPLAY": xvfb.display})
    try:
        subprocess.check_call(["wineboot", "-i"], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        lines = ["Windows Registry Editor Version 5.00", "",
                 "[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]"]
        lines += ['"%s"="%s"' % kv for kv in FONT_REPLACEMENTS.items()]
        # No window manager runs under Xvfb: Wine draws the frames and
        # maximizes windows itself.
        lines += ["", "[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]", '"Managed"="N"']
        # A crash ends the program at once instead of waiting in a dialog.
        lines += ["", "[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]",
                  '"ShowCrashDialog"=dword:00000000']
        reg = os.path.join(WINE_DIR, "template.reg")
        with open(reg, "w", encoding="utf-16") as f:
            f.write("\r\n".join(lines) + "\r\n")
        subprocess.check_call(["wine", "regedit", "/S", reg], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.check_call(["wineserver", "-w"], env=env)
    finally:
        xvfb.stop()
    with open(os.path.join(work, os.path.basename(TEMPLATE_STAMP)), "w") as f:
        f.write(TEMPLATE_VERSION + "\n")
    os.rename(work, TEMPLATE)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--locale", default="en_US.UTF-8")
    ap.add_argument("--tz", default="UTC")
    ap.add_argument("--keep", action="store_true", help="keep the prefix afterwards")
    ap.add_argument("--make-template", action="store_true")
    ap.add_argument("--timeout", type=int, default=1200)
    ap.add_argument("--reg", nargs=3, action="append", default=[],
                    metavar=("KEY", "NAME", "VALUE"),
                    help="set a string value in the prefix's registry first")
    ap.add_argument("command", nargs="*")
    args = ap.parse_args()
    if args.make_template:
        make_template()
        return 0
    if not args.command:
        ap.error("no command")
    with WineSession(args.locale, args.tz, args.keep) as s:
        if args.keep:
            print("prefix:", s.prefix, file=sys.stderr)
        for key, name, value in args.reg:
            s.reg_add(key, name, value)
        try:
            code = s.run(args.command, timeout=args.timeout).returncode
            # A test program whose output says it passed may still end
            # otherwise (a crash as it exits): the log says how it ended.
            if code != 0:
                program = args.command[1 if args.command[0] == "wine" and
                                       len(args.command) > 1 else 0]
                print("winenv: %s ended with exit code %d (0x%08X)"
                      % (os.path.basename(program), code, code & 0xFFFFFFFF), file=sys.stderr)
            return code
        except subprocess.TimeoutExpired:
            print("timed out after %d s" % args.timeout, file=sys.stderr)
            return 124


if __name__ == "__main__":
    sys.exit(main())
