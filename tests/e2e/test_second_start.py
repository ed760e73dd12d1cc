"""A second start of the viewer while one runs: in the same program folder,
however its path is spelled, it brings the running window to the front and
ends without loading the engine; in another folder, as the engine's
sub-process, or beside a viewer that does not answer, it runs."""

import os
import unittest
from types import SimpleNamespace

from viewerlib import ViewerTestCase, wait_for

WM_CLOSE = 0x0010
WM_SYSCOMMAND = 0x0112
SC_MINIMIZE = 0xF020


class SecondStartTest(ViewerTestCase):
    def windows(self):
        return self.probe.ask("windows", "TfrmMain")

    def first_viewer(self, pub):
        run = self.start(pub)
        window = self.main_window()
        self.assertTrue(run.wait_event("load-url", 10, count=2))
        return run, window

    def minimize(self, window):
        self.probe.ask("post", window["hwnd"], WM_SYSCOMMAND, SC_MINIMIZE, 0)
        self.assertTrue(wait_for(lambda: self.probe.ask("info", window["hwnd"])["iconic"], 10))

    def close_all(self, runs):
        """Leaves no viewer behind for the next case, however this one went."""
        for w in self.windows():
            self.probe.ask("post", w["hwnd"], WM_CLOSE, 0, 0)
        for run in runs:
            try:
                run.wait(60)
            except Exception:
                pass

    def second_path(self, pub, how):
        """The same viewer.exe reached another way: (exe, working folder)."""
        if how == "same":
            return pub.exe, pub.folder
        if how == "case":
            return pub.folder_wine.upper() + "\\VIEWER.EXE", pub.folder
        if how == "link":
            link = pub.folder + "-link"
            os.symlink(pub.folder, link)
            return os.path.join(link, "viewer.exe"), link
        if how == "drive":
            # Wine's subst changes nothing another process sees: a drive
            # letter of its own for the folder stands in for it. Wine gives
            # a folder the serial number of the drive that maps it most
            # closely, so the letter is made before the first start.
            self.session.map_drive("s", pub.folder)
            return "S:\\viewer.exe", pub.folder
        raise ValueError(how)

    def check_second_start(self, c, runs):
        pub = self.publication(name=c["name"], flipbook="<p>first</p>")
        if c["how"] == "other":
            other = self.publication(name=c["name"] + "-other", flipbook="<p>other</p>")
            exe, cwd = other.exe, other.folder
        else:
            exe, cwd = self.second_path(pub, c["how"])
        first, window = self.first_viewer(pub)
        runs.append(first)
        if c.get("busy"):
            first.command("busy %d" % c["busy"])
            self.assertTrue(first.wait_event("busy-begin", 10))
        elif c.get("behind"):
            # Restored, yet behind the window of a viewer of another folder.
            cover = self.start(self.publication(name=c["name"] + "-cover", flipbook="<p>c</p>"))
            runs.append(cover)
            covering = wait_for(lambda: [w for w in self.windows() if w["hwnd"] != window["hwnd"]],
                                30)
            self.assertTrue(covering)
            self.probe.ask("focus", covering[0]["hwnd"])
            self.assertTrue(wait_for(
                lambda: self.probe.ask("focused")["active"] == covering[0]["hwnd"], 10))
        elif c["expect"] == "handed-over":
            self.minimize(window)
        before = sorted(w["hwnd"] for w in self.windows())
        second = self.start(SimpleNamespace(exe=exe), args=c.get("args", ()),
                            env=c.get("env"), cwd=cwd)
        runs.append(second)

        if c["expect"] == "sub-process":
            # The engine's sub-process runs, whatever runs beside it.
            self.assertEqual(second.wait(30), 0)
            self.assertEqual([e["subprocess"] for e in second.events("execute-process")], ["1"])
            self.assertEqual(sorted(w["hwnd"] for w in self.windows()), before)
        elif c["expect"] == "handed-over":
            self.assertEqual(second.wait(30), 0)
            self.assertEqual(second.log(), [], "the second start loaded the engine")
            self.assertEqual(sorted(w["hwnd"] for w in self.windows()), before)
            # Back as it was before it was minimized, and in front.
            restored = wait_for(lambda: (lambda i: not i["iconic"] and i["zoomed"] and i)(
                self.probe.ask("info", window["hwnd"])), 10)
            self.assertTrue(restored, self.probe.ask("info", window["hwnd"]))
            self.assertEqual(self.probe.ask("focused")["active"], window["hwnd"])
        else:
            self.assertTrue(wait_for(lambda: len(self.windows()) == len(before) + 1, 30),
                            self.windows())
            self.assertTrue(second.events("initialize"))
            if c.get("busy"):
                # It did not wait for the blocked viewer to come back.
                self.assertFalse(first.events("busy-end"))

    def test_starts_beside_a_running_viewer(self):
        # how: the program the second start runs; expect: handed-over (it
        # ends with 0 at once, without the engine, the first window restored
        # from minimized or from behind another, and in front), own-window
        # (one window more), or sub-process (it runs as the engine's).
        cases = [
            {"name": "same-path", "how": "same", "expect": "handed-over"},
            {"name": "other-case", "how": "case", "expect": "handed-over"},
            {"name": "linked-folder", "how": "link", "expect": "handed-over"},
            {"name": "drive-letter", "how": "drive", "expect": "handed-over"},
            {"name": "behind-another", "how": "same", "behind": True, "expect": "handed-over"},
            {"name": "other-folder", "how": "other", "expect": "own-window"},
            {"name": "sub-process", "how": "same", "args": ["--type=gpu-process"],
             "env": {"TESTCEF_SUBPROCESS_RESULT": "3"}, "expect": "sub-process"},
            {"name": "hung-first", "how": "same", "busy": 20000, "expect": "own-window"},
        ]
        for c in cases:
            with self.subTest(c["name"]):
                runs = []
                try:
                    self.check_second_start(c, runs)
                finally:
                    self.close_all(runs)

    def test_two_starts_at_once_give_one_window(self):
        pub = self.publication(flipbook="<p>x</p>")
        runs = [self.start(pub), self.start(pub)]
        self.addCleanup(self.close_all, runs)
        window = self.main_window()
        # The one that handed over ends; the other keeps the window.
        ended = wait_for(lambda: [r for r in runs if r.proc.poll() is not None], 30)
        self.assertEqual(len(ended), 1, "both ended" if ended else "neither ended")
        self.assertEqual(ended[0].proc.returncode, 0)
        self.assertEqual(ended[0].log(), [])
        self.assertEqual([w["hwnd"] for w in self.windows()], [window["hwnd"]])


if __name__ == "__main__":
    unittest.main()
