"""Audio and video through the local scheme beside the engine's own file
scheme, in one run of the viewer with the development engine: per clip the
duration, the frame on show after each seek, each seek's time and the bytes
the player read (from the engine's network events). The clips are made
from ffmpeg's sources (tests/media), 60 seconds each, as a publication's
might be.

    bench/media.py [--viewer PATH] [--reps N]      prints the table
"""

import argparse
import os
import shutil
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "x86_64")
# The x86_64 build, as CTest would name it to the end-to-end helpers.
os.environ.setdefault("VIEWER_EXE", os.path.join(BUILD, "viewer.exe"))
os.environ.setdefault("PROBE_EXE", os.path.join(BUILD, "tests", "tools", "probe.exe"))
os.environ.setdefault("DEV_ENGINE_ADAPTER",
                      os.path.join(BUILD, "tests", "devengine", "adapter", "libcef.dll"))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.join(ROOT, "tests", "media"))
import clips  # noqa: E402
import devtools  # noqa: E402
from test_dev_engine import ENGINE_SWITCHES, free_port  # noqa: E402
from viewerlib import HERE, Publication, ViewerRun, unix_to_wine, wait_for, winenv  # noqa: E402

FPS = clips.FPS
# (name, kind, file, seconds, frames to seek to)
CASES = [
    ("VP8/Vorbis, index at the end", "webm", "vp8.webm", 60, [1425, 175, 1125, 1490]),
    ("VP8/Vorbis, index at the front", "webm-cues-front", "vp8-front.webm", 60, [1125, 62, 1400]),
    ("VP9/Opus, index at the end", "webm-vp9", "vp9.webm", 60, [1425, 300, 1125]),
    ("Ogg Vorbis sound", "ogg", "sound.ogg", 60, [1125, 300]),
]


def measure(page, url, kind, frames):
    page.events = []
    seeks = [(n + 0.5) / FPS for n in frames]
    spec = {"src": url, "kind": "audio" if kind == "ogg" else "video", "seeks": seeks,
            "playFrom": 59.0}
    page.evaluate("checkMedia(%s)" % repr(spec).replace("'", '"'))
    result = wait_for(lambda: (lambda r: r if r and r.get("done") else None)(
        page.evaluate("window.mediaResult")), 300, 0.2) or page.evaluate("window.mediaResult")
    result["bytes"] = sum(e["params"].get("dataLength", 0) for e in page.events
                          if e["method"] == "Network.dataReceived")
    result["ranges"] = [e["params"]["request"]["headers"].get("Range") for e in page.events
                        if e["method"] == "Network.requestWillBeSent"]
    return result


def fresh_page(port, reload=True):
    """The publication's page, loaded anew: a clip that wedges the player
    must not hold up the next one."""
    if reload:
        target = devtools.wait_page(port, lambda p: p.get("url", "").endswith("flipbook.html"))
        page = devtools.Page(target["webSocketDebuggerUrl"])
        # The mark tells the old page from the new one.
        page.evaluate("window.leaving = true; setTimeout(function () { location.reload(); }, 0)")
        page.close()
    for _ in range(10):
        try:
            target = devtools.wait_page(port, lambda p: p.get("url", "").endswith("flipbook.html"))
            page = devtools.Page(target["webSocketDebuggerUrl"])
            if wait_for(lambda: page.evaluate("window.leaving === undefined && document."
                                              "readyState === 'complete' && "
                                              "typeof checkMedia === 'function'"), 30):
                page.call("Network.enable")
                return page
            page.close()
        except (OSError, RuntimeError):
            pass
    raise RuntimeError("the page does not come back")


def run(viewer=None, reps=1):
    """The rows of the table: (case, scheme, frames, result), each case
    through file and then local, reps times."""
    rows = []
    with winenv.WineSession() as session:
        folder = os.path.join(session.tmp, "pub")
        pub = Publication(folder, engine="dev", flipbook="<!DOCTYPE html><script src=\"media.js\">"
                          "</script><body style=\"margin:0\"></body>")
        if viewer:
            shutil.copy(viewer, pub.exe)
        shutil.copy(os.path.join(HERE, "pages", "media.js"), folder)
        for _, kind, name, seconds, _ in CASES:
            clips.make(os.path.join(folder, name), kind, seconds)
        port = free_port()
        viewer_run = ViewerRun(session, pub, args=ENGINE_SWITCHES +
                               ["--remote-debugging-port=%d" % port])
        try:
            for _ in range(reps):
                for case, kind, name, _, frames in CASES:
                    path = unix_to_wine(os.path.join(folder, name))
                    for scheme, url in (("file", "file:///" + path.replace("\\", "/")),
                                        ("local", "local://Z" + path[2:].replace("\\", "/"))):
                        page = fresh_page(port, reload=bool(rows))
                        rows.append((case, scheme, frames, measure(page, url, kind, frames)))
                        page.close()
        finally:
            viewer_run.kill()
    return rows


def table(rows):
    lines = ["| clip | scheme | duration | frames after the seeks (asked) | seek times, ms "
             "| bytes read | end |", "|---|---|---|---|---|---|---|"]
    for case, scheme, frames, r in rows:
        seeks = r.get("seeks", [])
        shown = ", ".join(str(s["frame"]) if s.get("frame") is not None else
                          "%.2f s" % s["currentTime"] for s in seeks)
        asked = ", ".join(str(n) for n in frames)
        # "!": the seek hung and was asked for once more (pages/media.js).
        times = ", ".join("%d%s" % (s["ms"], "!" if s.get("stalled") else "") for s in seeks)
        lines.append("| %s | %s | %s | %s (%s) | %s | %d | %s |" % (
            case, scheme, "%.3f" % r["duration"] if r.get("duration") else r.get("load"), shown,
            asked, times, r.get("bytes", 0), r.get("end", "never")))
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--viewer", help="another viewer.exe to measure")
    ap.add_argument("--reps", type=int, default=1)
    args = ap.parse_args()
    print(table(run(args.viewer, args.reps)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
