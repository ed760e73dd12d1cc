"""What a reader meets in the main window, with the test engine: a click
through the hint, the restored window on screens of several sizes and its
minimum size, the caption as the page's title changes, the page's own full
screen, and the zoom keys."""

import math
import os
import time
import unittest

from viewerlib import (WS_CAPTION, WS_THICKFRAME, Probe, ViewerTestCase, wait_for, winenv)

WM_SYSCOMMAND = 0x0112
SC_RESTORE = 0xF120
FRAME = WS_CAPTION | WS_THICKFRAME


class ReaderWindowCase(ViewerTestCase):
    def open_viewer(self, title=None, name="pub"):
        self.pub = self.publication(name=name, flipbook="<p>x</p>", title=title)
        self.run_ = self.start(self.pub)
        self.window = self.main_window()
        self.hwnd = self.window["hwnd"]
        # Shown: the publication's load has been asked for.
        self.assertTrue(self.run_.wait_event("load-url", 10, count=2))

    def info(self):
        return self.probe.ask("info", self.hwnd)

    def wait_info(self, predicate, what, timeout=15):
        info = wait_for(lambda: (lambda i: predicate(i) and i)(self.info()), timeout)
        self.assertTrue(info, "%s: %s" % (what, self.info()))
        return info

    def command(self, line, event, count=None):
        """Sends a command and waits for its event's count-th line."""
        count = count or len(self.run_.events(event)) + 1
        self.run_.command(line)
        self.assertTrue(self.run_.wait_event(event, 10, count=count), line)
        return self.run_.events(event)[count - 1]

    def click_page(self):
        clicks = len(self.run_.events("click"))
        self.click_centre(self.info())
        self.assertTrue(self.run_.wait_event("click", 5, count=clicks + 1))

    def key(self, name):
        self.page_key(self.run_, name)


class HintTest(ReaderWindowCase):
    def test_a_click_on_the_hint_reaches_the_page_beneath(self):
        self.open_viewer(title=b"Hint\r\n")
        hint = [w for w in self.probe.ask("tree", self.hwnd) if w["class"] == "TPanel"][0]
        self.assertTrue(hint["visible"])
        info = self.info()
        # Inside the hint, on its text; the browser's window starts at the
        # client area's corner.
        self.session.xdotool("mousemove", str(info["origin"][0] + 100),
                             str(info["origin"][1] + 27), "click", "1")
        click = self.run_.wait_event("click", 5)
        self.assertTrue(click, "the hint kept the click")
        self.assertEqual((int(click[0]["x"]), int(click[0]["y"])), (100, 27))
        # The hint still stands, and still goes.
        self.assertTrue([w for w in self.probe.ask("tree", self.hwnd)
                         if w["class"] == "TPanel"][0]["visible"])


class RestoredBoundsTest(ReaderWindowCase):
    def setUp(self):
        pass  # a session per screen size, made by the test

    def open_session(self, size):
        self.session = winenv.WineSession(self.locale, self.tz, size=size)
        self.session.__enter__()
        self.probe = Probe(self.session)

    def close_session(self):
        self.run_.kill()
        self.probe.close()
        self.session.__exit__(None, None, None)

    def test_the_restored_window_fits_the_screen_and_keeps_its_minimum(self):
        # The layout's 342, 240, 928 x 480 where it fits; else shrunk to fit
        # and centred (Wine without a window manager: the work area is the
        # whole screen).
        cases = [("1920x1200x24", [342, 240, 342 + 928, 240 + 480]),
                 ("1024x768x24", [48, 144, 48 + 928, 144 + 480]),
                 ("800x600x24", [0, 60, 800, 60 + 480])]
        for size, restored in cases:
            with self.subTest(size):
                self.open_session(size)
                try:
                    self.open_viewer(title=b"Bounds\r\n")
                    self.assertTrue(self.info()["zoomed"])
                    self.probe.ask("post", self.hwnd, WM_SYSCOMMAND, SC_RESTORE, 0)
                    self.wait_info(lambda i: not i["zoomed"] and i["rect"] == restored, "restored")
                    # No frame drag or program makes it smaller than 400 x 300.
                    self.probe.ask("move", self.hwnd, 10, 10, 120, 40)
                    small = self.wait_info(lambda i: i["rect"][:2] == [10, 10], "moved")
                    self.assertEqual([small["rect"][2] - 10, small["rect"][3] - 10], [400, 300])
                finally:
                    self.close_session()


class CaptionTest(ReaderWindowCase):
    def caption(self):
        return self.info()["caption"]

    def wait_caption(self, text):
        self.assertTrue(wait_for(lambda: self.caption() == text, 5), self.caption()[:80])

    def test_without_title_dat_the_page_s_title_or_the_folder_s_name(self):
        self.open_viewer(name="Lane")
        self.wait_caption("Lane")
        cases = [("Page 3", "Page 3"),
                 ("-", "Lane"),  # no title
                 # The engine's name for a page without a title: its file.
                 ("flipbook.html", "Lane"),
                 ("\u51fa\u7248 of the Lane", "\u51fa\u7248 of the Lane"),
                 # As long as a title file's line may be, no longer.
                 ("T" * 70000, "T" * 65536)]
        for title, caption in cases:
            with self.subTest(title[:20]):
                self.command("title " + title, "title-change")
                self.wait_caption(caption)
        self.assertTrue(all(e["called"] == "1" and e["browser_released"] == "1"
                            for e in self.run_.events("title-change")))

    def test_with_title_dat_its_line_whatever_the_page_s_title(self):
        self.open_viewer(title=b"Seasons\r\n")
        self.assertEqual(self.caption(), "Seasons")
        self.command("title Page 3", "title-change")
        # Posted after the title's message: once it has acted, the title's
        # message has been handled too.
        self.command("fullscreen 1", "fullscreen-change")
        self.wait_info(lambda i: i["rect"] == i["monitor"], "page full screen")
        self.assertEqual(self.caption(), "Seasons")


class PageFullscreenTest(ReaderWindowCase):
    def setUp(self):
        super().setUp()
        self.open_viewer(title=b"Full\r\n")

    def scripts(self):
        return [e["code"] for e in self.run_.events("execute-script")]

    def full(self, what):
        return self.wait_info(lambda i: i["rect"] == i["monitor"] and not i["style"] & FRAME and
                              i["zoomed"], what)

    def test_the_page_s_full_screen_from_a_maximized_window(self):
        bordered = self.wait_info(lambda i: i["zoomed"], "maximized")
        self.click_page()
        self.command("fullscreen 1", "fullscreen-change")
        self.full("page full screen")
        # F11 does nothing more; Esc asks the page, and the window waits for
        # the engine to say the page has left.
        self.key("F11")
        self.key("Escape")
        self.assertTrue(wait_for(lambda: self.scripts(), 5), "Esc asked the page nothing")
        self.assertIn("webkitExitFullscreen", self.scripts()[-1])
        self.assertEqual(self.run_.events("execute-script")[-1]["gui"], "1")
        self.full("still the page's full screen")
        self.command("fullscreen 0", "fullscreen-change")
        self.wait_info(lambda i: i["style"] & FRAME == FRAME and i["zoomed"] and
                       i["rect"] == bordered["rect"], "bordered again")
        # Not in the page's full screen: the keys act as before.
        self.key("Escape")
        self.assertEqual(len(self.scripts()), 1)
        self.key("F11")
        self.full("F11")
        # The page's full screen over F11's ends in F11's.
        self.command("fullscreen 1", "fullscreen-change")
        self.command("fullscreen 0", "fullscreen-change")
        self.key("Escape")  # ends F11's full screen: the window had it again
        self.wait_info(lambda i: i["style"] & FRAME == FRAME and i["rect"] == bordered["rect"],
                       "F11's full screen ended")
        self.assertEqual(len(self.scripts()), 1)

    def test_f5_ends_the_page_s_full_screen_of_a_restored_window(self):
        self.wait_info(lambda i: i["zoomed"], "maximized")
        self.probe.ask("post", self.hwnd, WM_SYSCOMMAND, SC_RESTORE, 0)
        # The layout's bounds, which fit this screen. Wine reports the window
        # no longer zoomed a moment before it leaves the maximized place.
        design = [342, 240, 342 + 928, 240 + 480]
        restored = self.wait_info(lambda i: not i["zoomed"] and i["rect"] == design, "restored")
        self.click_page()
        self.command("fullscreen 1", "fullscreen-change")
        self.full("page full screen")
        loads = len(self.run_.events("load-url"))
        self.key("F5")
        self.assertTrue(self.run_.wait_event("load-url", 5, count=loads + 1))
        self.wait_info(lambda i: not i["zoomed"] and i["style"] & FRAME == FRAME and
                       i["rect"] == restored["rect"], "restored again")
        # The engine's word that the page has left comes late: nothing moves.
        self.command("fullscreen 0", "fullscreen-change")
        self.command("title -", "title-change")  # a message after it, handled
        self.assertTrue(wait_for(lambda: self.info()["caption"] == "Full", 5))
        self.assertEqual(self.info()["rect"], restored["rect"])


class ZoomKeysTest(ReaderWindowCase):
    def levels(self):
        return [float(e["level"]) for e in self.run_.events("set-zoom-level")]

    def test_zoom_keys_the_page_left_change_the_zoom(self):
        self.open_viewer(title=b"Zoom\r\n")
        # Both loads of the start (the blank page, then the publication) have
        # ended and had their zoom: under load the second one came late and
        # counted for the first key.
        self.assertTrue(self.run_.wait_event("load-end", 10, count=2))
        # (command, percent given to the host or None, on_key_event's answer)
        cases = [
            ("key 0xBB mods=ctrl", 110, "1"),              # Ctrl+=
            ("key 0xBB mods=ctrl+shift", 125, "1"),        # Ctrl+plus
            ("key 0x6B mods=ctrl+keypad", 150, "1"),       # the keypad's plus
            ("key 0xBB mods=ctrl taken=1", None, None),    # the page's own zoom
            ("key 0xBD mods=ctrl", 125, "1"),
            ("key 0x6D mods=ctrl+keypad", 110, "1"),
            ("key 0x30 mods=ctrl+alt", None, "0"),         # AltGr+0 is a character
            ("key 0xBB", None, "0"),
            ("key 0xBB mods=ctrl type=keyup", None, "0"),
            ("key 0xBB mods=ctrl type=char", None, "0"),
            ("key 0x30 mods=ctrl", 100, "1"),
            ("key 0xBD mods=ctrl", 90, "1"),
        ]
        for line, percent, result in cases:
            with self.subTest(line):
                before = len(self.levels())
                event = self.command(line, "key-event")
                self.assertEqual(event.get("result"), result)
                if percent is None:
                    self.assertEqual(len(self.levels()), before)
                else:
                    self.assertEqual(len(self.levels()), before + 1)
                    self.assertAlmostEqual(self.levels()[-1], math.log(percent / 100, 1.2),
                                           places=12)
        self.assertTrue(all(e["gui"] == "1" for e in self.run_.events("set-zoom-level")))
        # A load (F5 here) gets the zoom again: the engine keeps none for it.
        self.click_page()
        ends = len(self.run_.events("load-end"))
        self.key("F5")
        self.assertTrue(self.run_.wait_event("load-end", 5, count=ends + 1))
        self.assertAlmostEqual(self.levels()[-1], math.log(0.9, 1.2), places=12)
        # Held at 500 percent; real keys reach the page, which keeps them.
        for _ in range(12):
            self.command("key 0xBB mods=ctrl", "key-event")
        self.assertAlmostEqual(self.levels()[-1], math.log(5, 1.2), places=12)
        levels = len(self.levels())
        self.key("ctrl+plus")
        self.assertIn("0xbb", [e["vk"].lower() for e in self.run_.events("key")
                               if e["msg"] == "WM_KEYDOWN"])
        self.assertEqual(len(self.levels()), levels)
        self.assertTrue(all(e["browser_released"] == "1" for e in self.run_.events("key-event")
                            if "browser_released" in e))


if __name__ == "__main__":
    unittest.main()
