"""Audio and video in a publication, with the development engine: clips
served through the local scheme play, show the right picture after a seek
(read back from the frame numbers the clips carry) and end at their
duration, as they do through the engine's own file scheme. The clips are
made at test time from ffmpeg's sources (tests/media).

Under load the engine's player now and then leaves a seek hanging, through
file: as well as local:, although every call it made into the scheme
handler was answered, and no later seek in that page ends; or it keeps
the picture of before a seek it reported ended. The page then gives up
(pages/media.js) and the check runs once more in a new viewer.
The adapter's log of those calls tells the engine's stall from ours: a
seek that hung while the handler owed the engine an answer fails at once,
and every failure carries the log."""

import os
import shutil
import subprocess
import sys
import unittest

import devtools
import handler_log
from test_dev_engine import ENGINE_SWITCHES, free_port
from viewerlib import BUILD, HERE, ViewerTestCase, unix_to_wine, wait_for

sys.path.insert(0, os.path.join(os.path.dirname(HERE), "media"))
import clips  # noqa: E402

FPS = clips.FPS


@unittest.skipUnless(os.path.isfile(BUILD["adapter"]), "no development engine adapter")
@unittest.skipUnless(clips.available(), "no ffmpeg")
class MediaTest(ViewerTestCase):
    def setUp(self):
        super().setUp()
        self.pub = self.publication(engine="dev", flipbook="<!DOCTYPE html><script src="
                                    "\"media.js\"></script><body style=\"margin:0\"></body>")
        shutil.copy(os.path.join(HERE, "pages", "media.js"), self.pub.folder)
        self.launches = 0
        self.launch()

    def launch(self):
        """A viewer on the publication, with a handler log of its own."""
        self.launches += 1
        self.port = free_port()
        self.handler_log = os.path.join(self.session.tmp, "handler-%d.log" % self.launches)
        self.start(self.pub, args=ENGINE_SWITCHES + ["--remote-debugging-port=%d" % self.port],
                   env={"DEV_ENGINE_REQUEST_LOG": unix_to_wine(self.handler_log)})
        target = devtools.wait_page(self.port, lambda p: p.get("url", "").endswith("flipbook.html"))
        self.page = devtools.Page(target["webSocketDebuggerUrl"])
        self.addCleanup(self.page.close)
        self.assertTrue(wait_for(lambda: self.page.evaluate("typeof checkMedia") == "function", 15))

    def relaunch(self):
        # The hung player may hold the whole page: every process of the
        # session goes, then a new viewer starts.
        self.page.close()
        subprocess.call(["wineserver", "-k"], env=self.session.env,
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.call(["wineserver", "-w"], env=self.session.env, timeout=30)
        subprocess.check_call(["wineserver", "-p30"], env=self.session.env)
        self.launch()

    def clip(self, name, kind, seconds):
        return clips.make(os.path.join(self.pub.folder, name), kind, seconds)

    def attempt(self, spec):
        """checkMedia's result; one with "hung" when a seek never ended or
        the page stopped answering."""
        # Each clip in a page of its own; the mark tells the old page from
        # the new one, as both have checkMedia.
        self.page.evaluate("window.leaving = true; "
                           "setTimeout(function () { location.reload(); }, 0)")

        def reloaded():
            try:
                return self.page.evaluate("window.leaving === undefined && document.readyState"
                                          " === 'complete' && typeof checkMedia === 'function'")
            except RuntimeError:  # between the two documents
                return False
        self.assertTrue(wait_for(reloaded, 30), "the page did not load again")
        self.page.evaluate("checkMedia(%s)" % repr(spec).replace("'", '"'))
        last = {"log": self.handler_log}

        def done():
            last.update(self.page.evaluate("window.mediaResult") or {})
            return last.get("done")
        try:
            if wait_for(done, 120, 0.2):
                return last
            return dict(last, hung="no result after 120 s")
        except (OSError, RuntimeError) as e:  # the page no longer answers
            return dict(last, hung="the page stopped answering (%r)" % e)

    def check(self, spec):
        """The result of checkMedia for spec, tried a second time in a new
        viewer when the engine left a seek hanging."""
        result = self.attempt(spec)
        if not result.get("hung"):
            return result
        first = "first try: %s\n%s" % (result, self.handler_report(result))
        if spec["src"].startswith("local:"):
            # A call may be on its way through the handler as the log is
            # read; one that stays there, or a cont never made, is ours.
            def answered():
                return not any(h.faults() for h in
                               handler_log.parse(handler_log.read(self.handler_log)))
            self.assertTrue(wait_for(answered, 2),
                            "a seek hung while the handler owed the engine an answer; " + first)
        sys.stderr.write("the engine left a seek hanging (%s); once more in a new viewer\n"
                         % result["hung"])
        self.relaunch()
        result = self.attempt(spec)
        self.assertFalse(result.get("hung"), "hung again in a new viewer: %s\n%s\n%s"
                         % (result, self.handler_report(result), first))
        return result

    @staticmethod
    def handler_report(result):
        """The log of the handler calls of the viewer that gave result."""
        return handler_log.report(handler_log.read(result["log"]))

    def urls(self, name):
        """The clip through the local scheme and through the engine's own."""
        path = unix_to_wine(os.path.join(self.pub.folder, name))
        return {"local": "local://Z" + path[2:].replace("\\", "/"),
                "file": "file:///" + path.replace("\\", "/")}

    def played(self, name, kind, seeks, play_from, duration):
        """The clip through local and through file, each loaded without an
        error and of the same duration, the one given; (local, file)."""
        results = {scheme: self.check({"src": url, "kind": kind, "seeks": seeks,
                                       "playFrom": play_from})
                   for scheme, url in self.urls(name).items()}
        local, file = results["local"], results["file"]
        for result in (local, file):
            self.assertEqual((result["load"], result["error"]), ("canplay", None),
                             "%s\n%s" % (result, self.handler_report(result)))
        self.assertAlmostEqual(local["duration"], duration, delta=0.05)
        self.assertEqual(local["duration"], file["duration"])
        return local, file

    def test_video_with_its_index_at_the_end(self):
        # Larger than the player's first read: the index at the end and the
        # far seeks come by range.
        self.clip("clip.webm", "webm", 20)
        frames = [475, 300, 30, 450, 120]
        seeks = [(n + 0.5) / FPS for n in frames]
        local, file = self.played("clip.webm", "video", seeks, 19.0, 20.0)
        # The seek lands where it was asked to, on the frame of that time.
        self.assertEqual([s["event"] for s in local["seeks"]], ["seeked"] * len(frames),
                         "%s\n%s" % (local["seeks"], self.handler_report(local)))
        self.assertEqual([s["frame"] for s in local["seeks"]], frames, self.handler_report(local))
        self.assertEqual([s["frame"] for s in file["seeks"]], frames)
        # And played to its end, it ends there.
        self.assertEqual(local["end"], "ended")
        self.assertAlmostEqual(local["endedAt"], local["duration"], delta=0.1)

    def test_sound_whose_duration_comes_from_its_end(self):
        self.clip("sound.ogg", "ogg", 60)
        local, _ = self.played("sound.ogg", "audio", [45.5, 12.25], 58.5, 60.0)
        self.assertEqual([round(s["currentTime"], 2) for s in local["seeks"]], [45.5, 12.25])
        self.assertEqual(local["end"], "ended")
        self.assertAlmostEqual(local["endedAt"], 60.0, delta=0.1)


if __name__ == "__main__":
    unittest.main()
