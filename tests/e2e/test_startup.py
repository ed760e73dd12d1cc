"""Start-up and shutdown of the real viewer: the engine library missing or of
the wrong version, the sub-process role, the settings and the scheme the
engine receives, the pump, and the order in which things stop."""

import os
import re
import unittest

from viewerlib import ViewerTestCase, wait_for

IDOK = 1


class StartupFailureTest(ViewerTestCase):
    def failure_box(self, run):
        box = self.probe.ask("wait-dialog", 15000)
        self.assertIsNotNone(box, "no error box")
        text = self.probe.ask("dialog-text", box["hwnd"])
        # No main window was made.
        self.assertIsNone(self.probe.ask("wait-window", "TfrmMain", 0))
        self.probe.ask("click", box["hwnd"], IDOK)
        self.assertEqual(run.wait(30), 1)
        return text

    def test_without_the_engine_library(self):
        run = self.start(self.publication(engine=None, flipbook="<p>x</p>"))
        box = self.failure_box(run)
        self.assertEqual(box["caption"], "Application Error")
        message = "\n".join(box["texts"])
        self.assertRegex(message, r"^Exception EOSError in module viewer\.exe at [0-9A-F]{8,16}\.")
        self.assertIn("System Error.  Code: 126.", message)

    def test_with_an_engine_that_lacks_an_export(self):
        run = self.start(self.publication(engine="missing-export", flipbook="<p>x</p>"))
        box = self.failure_box(run)
        self.assertEqual(box["caption"], "Application Error")
        message = "\n".join(box["texts"])
        self.assertRegex(message, r"^Exception ECefException in module viewer\.exe at [0-9A-F]+\.")
        self.assertIn("Invalid CEF Library version.", message)
        # The library was loaded and is unloaded again, without cef_shutdown.
        self.assertFalse(run.events("shutdown"))


if __name__ == "__main__":
    unittest.main()
