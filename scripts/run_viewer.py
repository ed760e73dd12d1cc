#!/usr/bin/env python3
"""Opens the sample publication in the viewer (x86_64) under Wine, with the
development engine behind its adapter.

The publication folder is assembled in build/run/publication, and the viewer
runs in a Wine prefix of the build's own (build/wine/run-prefix, never
~/.wine). With no X display, a virtual one is started and a screenshot of
the window is saved after a few seconds.
"""

import os
import shutil
import signal
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests"))
import winenv  # noqa: E402

BUILD = os.path.join(ROOT, "build", "x86_64")
ENGINE = os.path.join(ROOT, "build", "engine", "cef")
RUN = os.path.join(ROOT, "build", "run")
PREFIX = os.path.join(ROOT, "build", "wine", "run-prefix")
# Without the GPU the engine paints under Wine.
ENGINE_SWITCHES = ["--disable-gpu", "--disable-gpu-compositing"]


def assemble():
    pub = os.path.join(RUN, "publication")
    shutil.rmtree(pub, ignore_errors=True)
    shutil.copytree(os.path.join(ROOT, "sample"), pub)
    for name in os.listdir(ENGINE):
        src = os.path.join(ENGINE, name)
        dst = os.path.join(pub, "libcef2454.dll" if name == "libcef.dll" else name)
        if os.path.isdir(src):
            shutil.copytree(src, dst)
        else:
            shutil.copy(src, dst)
    shutil.copy(os.path.join(BUILD, "tests", "devengine", "adapter", "libcef.dll"), pub)
    shutil.copy(os.path.join(BUILD, "viewer.exe"), pub)
    return pub


def window_manager_runs(env):
    try:
        out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                             capture_output=True, text=True, timeout=5).stdout
        return "window id" in out
    except (OSError, subprocess.TimeoutExpired):
        return False


def interrupted(signum, frame):
    raise KeyboardInterrupt


def main():
    # Ended from outside, it still takes the viewer and its display along.
    signal.signal(signal.SIGTERM, interrupted)
    pub = assemble()
    if not os.path.isfile(os.path.join(PREFIX, "system.reg")):
        winenv.copy_template(PREFIX)
    env = winenv.base_env(locale=os.environ.get("LANG", "en_US.UTF-8") or "en_US.UTF-8",
                          tz=os.environ.get("TZ", "UTC"))
    env["LC_ALL"] = os.environ.get("LC_ALL", env["LANG"])
    env["WINEPREFIX"] = PREFIX
    xvfb = None
    if not os.environ.get("DISPLAY"):
        xvfb = winenv.Xvfb()
        env["DISPLAY"] = xvfb.display
        print("run: no display; the viewer runs on the virtual display %s" % xvfb.display)
    # With a window manager on the desktop, it frames and maximizes the window.
    managed = "Y" if window_manager_runs(env) else "N"
    subprocess.run(["wine", "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed",
                    "/d", managed, "/f"], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    viewer = subprocess.Popen(["wine", os.path.join(pub, "viewer.exe")] + ENGINE_SWITCHES,
                              cwd=pub, env=env)
    print("run: the viewer is open (close its window to end)")
    try:
        if xvfb is not None:
            time.sleep(8)
            shot = os.path.join(RUN, "viewer.png")
            subprocess.call(["import", "-display", env["DISPLAY"], "-window", "root", shot],
                            env=env)
            print("run: screenshot of the window: %s (Ctrl+C ends the viewer)" % shot)
        return viewer.wait()
    except KeyboardInterrupt:
        viewer.terminate()
        return 0
    finally:
        if xvfb is not None:
            subprocess.call(["wineserver", "-k"], env=env)
            xvfb.stop()


if __name__ == "__main__":
    sys.exit(main())
