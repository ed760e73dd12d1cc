"""The main window of the real viewer with the test engine: its caption from
title.dat, the hint, the keyboard actions with the focus inside the page,
full screen, and program folders that are a drive root or named outside the
ANSI code page."""

import os
import subprocess
import time
import unittest

from viewerlib import (WS_CAPTION, WS_THICKFRAME, ViewerTestCase, unix_to_wine, wait_for)

WM_SYSCOMMAND = 0x0112
SC_RESTORE = 0xF120
IDOK = 1
WS_DISABLED = 0x08000000
VK = {"a": 0x41, "F5": 0x74, "F11": 0x7A, "Escape": 0x1B}


class CaptionTest(ViewerTestCase):
    def caption_for(self, name, title):
        pub = self.publication(name=name, flipbook="<p>x</p>", title=title)
        run = self.start(pub)
        window = self.main_window()
        # The caption is set as the window is first shown.
        self.assertTrue(run.wait_event("load-url", 10, count=2))
        caption = self.probe.ask("info", window["hwnd"])["caption"]
        self.assertEqual(self.close_viewer(run, window), 0)
        return caption

    def test_caption_from_the_first_line_of_title_dat(self):
        cases = [
            # Without the file, the folder's name while the page has no title.
            ("missing", None, "missing"),
            ("empty", b"", "Flipbook Publication"),
            ("two-lines", b"Seasons\r\nSecond line\r\n", "Seasons"),
            # An empty first line is as no file: the folder's name while
            # the page has no title.
            ("starts-with-line-end", b"\r\nSecond", "starts-with-line-end"),
            ("no-line-end", b"Only line", "Only line"),
            ("lf", b"Unix\nline", "Unix"),
            # In the system's code page (1252 here), or as an editor saved
            # it in UTF-8 or UTF-16: the mark decides and is not shown.
            ("ansi", b"Caf\xe9 \xa9", "Caf\u00e9 \u00a9"),
            ("utf8", "Hafen-Almanach f\u00fcr Leser\r\n".encode("utf-8"),
             "Hafen-Almanach f\u00fcr Leser"),
            ("utf8-mark", b"\xef\xbb\xbfMarked f\xc3\xbcr", "Marked f\u00fcr"),
            ("utf16", "Wide \u4e66\r\nnext".encode("utf-16"), "Wide \u4e66"),
            ("utf16-be", b"\xfe\xff" + "Big".encode("utf-16-be"), "Big"),
            # UTF-16 without a mark, known by its zero bytes.
            ("utf16-unmarked", "Chapter One\r\nnext".encode("utf-16-le"), "Chapter One"),
            ("utf16-be-unmarked", "Caf\u00e9 Lane".encode("utf-16-be"), "Caf\u00e9 Lane"),
        ]
        for name, title, caption in cases:
            with self.subTest(name):
                self.assertEqual(self.caption_for(name, title), caption)

    def test_an_unreadable_title_file_is_reported_and_the_window_shown(self):
        pub, run, box = self.start_behind_a_box()
        title = pub.folder_wine + "\\title.dat"
        text = self.probe.ask("dialog-text", box["hwnd"])
        # The standard error report: the program's name, the file and why.
        self.assertEqual(text["caption"], "viewer")
        self.assertTrue(text["texts"][0].startswith('Cannot open file "%s". ' % title),
                        text["texts"])
        self.assertTrue(text["texts"][0].endswith("."))
        self.probe.ask("click", box["hwnd"], IDOK)
        window = self.main_window()
        self.assertTrue(window["zoomed"])
        self.assertEqual(window["caption"], "Flipbook Publication")
        self.assertEqual(self.close_viewer(run, window), 0)


class KeysInABoxTest(ViewerTestCase):
    def test_esc_and_f5_in_a_box_the_main_window_owns_are_the_box_s(self):
        # The error report about title.dat comes once the window is up, and
        # the window owns it: its keys are the box's, not the window's.
        _, run, box = self.start_behind_a_box()
        window = self.main_window()
        self.assertEqual(self.probe.ask("info", box["hwnd"])["owner"], window["hwnd"])
        before = self.probe.ask("info", window["hwnd"])
        loads = len(run.events("load-url"))
        self.probe.ask("focus", box["hwnd"])
        self.session.xdotool("key", "F5")
        self.session.xdotool("key", "Escape")
        self.assertTrue(wait_for(lambda: not self.probe.ask("exists", box["hwnd"]), 10),
                        "Esc did not close the box")
        # F5 came first; it reloaded nothing, and Esc changed nothing.
        self.assertEqual(len(run.events("load-url")), loads)
        after = self.probe.ask("info", window["hwnd"])
        # The box disabled its owner while it stood.
        self.assertEqual((after["style"] | WS_DISABLED, after["rect"]),
                         (before["style"], before["rect"]))
        self.assertEqual(self.close_viewer(run, window), 0)


class FindBarTest(ViewerTestCase):
    def setUp(self):
        super().setUp()
        self.pub = self.publication(flipbook="<p>x</p>", title=b"Find\r\n")
        self.run_ = self.start(self.pub)
        self.window = self.main_window()
        self.assertTrue(self.run_.wait_event("load-url", 10, count=2))

    def finds(self):
        return [(e["text"], e["forward"], e["find_next"]) for e in self.run_.events("find")]

    def bar(self, timeout=5000):
        return self.probe.ask("wait-window", "TFindBar", timeout)

    def status(self, bar):
        return self.probe.ask("dialog-text", bar["hwnd"])["texts"]

    def key_in_bar(self, name):
        """A key in the bar; every key ends in its key-up, and the bar's
        answer is posted before it."""
        self.session.xdotool("key", name)
        time.sleep(0.3)

    def test_the_reader_finds_steps_and_closes_and_the_window_s_keys_still_act(self):
        # A book with a search of its own keeps Ctrl+F; before a search F3
        # opens nothing.
        self.run_.command("key 0x46 mods=ctrl taken=1")
        self.run_.command("key 0x72")
        self.assertTrue(self.run_.wait_event("key-event", 10, count=2))
        self.assertIsNone(self.bar(1000))
        # Ctrl+F the book leaves: the bar in the client area's top right.
        self.run_.command("key 0x46 mods=ctrl")
        bar = self.bar()
        self.assertIsNotNone(bar)
        info = self.probe.ask("info", self.window["hwnd"])
        client_right = info["origin"][0] + info["client"][2]
        self.assertEqual((bar["rect"][2], bar["rect"][1]), (client_right - 16, info["origin"][1] + 8))
        self.assertEqual(bar["owner"], self.window["hwnd"])
        # Found as it is typed; the engine's count shown.
        self.session.xdotool("type", "lane")
        self.assertTrue(wait_for(lambda: len(self.finds()) == 4, 10), self.finds())
        self.assertEqual(self.finds(), [("l", "1", "0"), ("la", "1", "0"), ("lan", "1", "0"),
                                        ("lane", "1", "0")])
        self.run_.command("find-result 12 3")
        self.assertTrue(wait_for(lambda: self.status(bar) == ["3 of 12"], 10), self.status(bar))
        # Enter and F3 step on, with Shift back.
        for name in ("Return", "shift+Return", "F3", "shift+F3"):
            self.key_in_bar(name)
        self.assertTrue(wait_for(lambda: len(self.finds()) == 8, 10), self.finds())
        self.assertEqual(self.finds()[4:], [("lane", "1", "1"), ("lane", "0", "1"),
                                            ("lane", "1", "1"), ("lane", "0", "1")])
        # The window's keys act in the bar: zoom, F5, F11 (and the bar keeps
        # to its corner).
        self.key_in_bar("ctrl+plus")
        self.assertTrue(wait_for(lambda: self.run_.events("set-zoom-level") and
                                 self.run_.events("set-zoom-level")[-1]["level"] != "0", 5))
        loads = len(self.run_.events("load-url"))
        self.key_in_bar("F5")
        self.assertTrue(self.run_.wait_event("load-url", 5, count=loads + 1))
        self.key_in_bar("F11")
        full = wait_for(lambda: (lambda i: i if i["rect"] == i["monitor"] else None)(
            self.probe.ask("info", self.window["hwnd"])), 5)
        self.assertTrue(full)
        moved = self.probe.ask("info", bar["hwnd"])
        self.assertEqual((moved["rect"][2], moved["rect"][1]), (full["monitor"][2] - 16, 8))
        # Esc closes the bar and clears the marks; the page has the keys.
        self.key_in_bar("Escape")
        self.assertTrue(wait_for(lambda: not self.probe.ask("info", bar["hwnd"])["visible"], 5))
        self.assertEqual([e["clear"] for e in self.run_.events("stop-finding")], ["1"])
        self.assertTrue(self.probe.ask("info", self.window["hwnd"])["zoomed"])
        # F3 the page leaves, once a search was made: the bar and the next
        # match.
        self.run_.command("key 0x72")
        self.assertTrue(wait_for(lambda: len(self.finds()) == 9, 10), self.finds())
        self.assertEqual(self.finds()[8], ("lane", "1", "1"))
        self.assertTrue(self.probe.ask("info", bar["hwnd"])["visible"])
        self.assertEqual(self.close_viewer(self.run_, self.window), 0)


class KeyboardAndHintTest(ViewerTestCase):
    def setUp(self):
        super().setUp()
        self.pub = self.publication(flipbook="<p>x</p>", title=b"Keys\r\n")
        self.run_ = self.start(self.pub)
        self.window = self.main_window()
        self.shown_at = time.time()
        self.assertTrue(self.run_.wait_event("load-url", 10, count=2))

    def browser_window(self):
        return [w for w in self.probe.ask("tree", self.window["hwnd"]) if w["depth"] == 1][0]

    def hint(self):
        return [w for w in self.probe.ask("tree", self.window["hwnd"]) if w["class"] == "TPanel"][0]

    def click_page(self):
        self.click_centre(self.probe.ask("info", self.window["hwnd"]))
        self.assertTrue(self.run_.wait_event("focus-gained", 5))

    def key(self, name):
        self.page_key(self.run_, name)

    def page_key_downs(self):
        return [int(e["vk"], 16) for e in self.run_.events("key") if e["msg"] == "WM_KEYDOWN"]

    def publication_loads(self):
        path = self.pub.folder_wine + "\\flipbook.html"
        return len([e for e in self.run_.events("load-url") if e["url"] == path])

    def style(self):
        return self.probe.ask("info", self.window["hwnd"])

    def test_the_page_has_the_focus_from_the_start(self):
        # No click needed: the arrow keys turn pages at once.
        self.assertTrue(self.run_.wait_event("focus-gained", 5))
        focused = wait_for(lambda: (lambda f: f["focus"] == self.browser_window()["hwnd"] and f)(
            self.probe.ask("focused")), 5)
        self.assertTrue(focused, self.probe.ask("focused"))

    def test_hint_stands_six_seconds_over_the_page(self):
        hint = self.hint()
        self.assertTrue(hint["visible"])
        self.assertEqual(hint["rect"], [15, 15, 375, 40])
        # Above the browser view in the z-order: listed first.
        self.assertEqual(self.probe.ask("tree", self.window["hwnd"])[0]["class"], "TPanel")
        # F5 while it stands leaves it in place.
        self.click_page()
        self.key("F5")
        self.assertTrue(self.hint()["visible"])
        hidden = wait_for(lambda: not self.hint()["visible"], 10)
        elapsed = time.time() - self.shown_at
        self.assertTrue(hidden)
        self.assertGreater(elapsed, 5.0)
        self.assertLess(elapsed, 8.5)

    def test_actions_with_the_focus_in_the_page(self):
        self.click_page()
        bordered = self.style()
        self.key("a")
        self.assertEqual(self.page_key_downs()[-1], VK["a"])

        self.key("F11")
        full = self.style()
        self.assertEqual(full["style"] & (WS_CAPTION | WS_THICKFRAME), 0)
        self.assertEqual(full["rect"], full["monitor"])
        self.assertTrue(full["zoomed"])
        self.key("F11")  # full screen already: nothing changes
        self.assertEqual(self.style()["rect"], full["rect"])

        loads = self.publication_loads()
        self.key("F5")
        self.assertTrue(wait_for(lambda: self.publication_loads() == loads + 1, 5))
        # The engine's window keeps covering the view in full screen.
        self.assertEqual(self.browser_window()["rect"][2:], [full["client"][2], full["client"][3]])

        # With a modifier the keys are no shortcuts: the page gets them.
        for combo in ("shift+F11", "ctrl+F5", "shift+Escape"):
            self.key(combo)
        self.assertEqual(self.style()["style"], full["style"])
        self.assertEqual(self.publication_loads(), loads + 1)

        self.key("Escape")
        back = self.style()
        self.assertEqual(back["style"], bordered["style"])
        self.assertEqual(back["rect"], bordered["rect"])
        self.key("Escape")  # bordered already: nothing changes
        self.assertEqual(self.style()["rect"], bordered["rect"])

        downs = self.page_key_downs()
        # Each bare F11, F5 and Esc was consumed; the modified ones arrived.
        self.assertEqual(downs.count(VK["F11"]), 1)
        self.assertEqual(downs.count(VK["F5"]), 1)
        self.assertEqual(downs.count(VK["Escape"]), 1)
        self.assertTrue(self.run_.events("key"))
        self.assertFalse(self.run_.events("over-release"))

    def test_escape_and_f11_from_a_restored_window(self):
        self.probe.ask("post", self.window["hwnd"], WM_SYSCOMMAND, SC_RESTORE, 0)
        normal = [342, 240, 342 + 928, 240 + 480]  # the layout's bounds
        restored = wait_for(lambda: (lambda i: i["rect"] == normal and i)(self.style()), 5)
        self.assertTrue(restored, self.style())
        self.assertFalse(restored["zoomed"])
        self.click_page()
        self.key("Escape")
        self.assertTrue(wait_for(lambda: self.style()["zoomed"], 5))
        self.assertEqual(self.style()["style"] & WS_CAPTION, WS_CAPTION)

        self.probe.ask("post", self.window["hwnd"], WM_SYSCOMMAND, SC_RESTORE, 0)
        self.assertTrue(wait_for(lambda: not self.style()["zoomed"], 5))
        self.click_page()
        self.key("F11")
        full = self.style()
        self.assertTrue(full["zoomed"])
        self.assertEqual(full["style"] & (WS_CAPTION | WS_THICKFRAME), 0)
        self.assertEqual(full["rect"], full["monitor"])


class ScreenResolutionTest(ViewerTestCase):
    screen_size = "2560x1600x24"  # room for the restored window at 1.5 times its size

    def screen_region(self, x, y, width, height):
        """The screen's pixels in a rectangle, as a function of (x, y)."""
        path = os.path.join(self.session.tmp, "region.rgb")
        subprocess.check_call(["import", "-display", self.session.env["DISPLAY"], "-window",
                               "root", "-crop", "%dx%d+%d+%d" % (width, height, x, y),
                               "-depth", "8", "rgb:" + path])
        with open(path, "rb") as f:
            data = f.read()
        return lambda px, py: tuple(data[(py * width + px) * 3:(py * width + px) * 3 + 3])

    def test_the_layout_scales_with_the_screen_s_dots_per_inch(self):
        # 144 dpi: every figure of the 96-dpi layout times 1.5, rounded.
        self.session.reg_add(r"HKCU\Control Panel\Desktop", "LogPixels", 144, kind="REG_DWORD")
        run = self.start(self.publication(flipbook="<p>x</p>"))
        window = self.main_window()
        hint = [w for w in self.probe.ask("tree", window["hwnd"]) if w["class"] == "TPanel"][0]
        self.assertEqual(hint["rect"], [23, 23, 23 + 540, 23 + 38])
        # Its sign at the same scale: the blue disc 1.5 times as wide as at
        # 96 dpi (21 pixels there), in the 35 pixels the icon has.
        x0, y0 = window["origin"][0] + 23, window["origin"][1] + 23

        def blue_pixels():
            pixel = self.screen_region(x0, y0, 40, 40)
            return [(x, y) for y in range(40) for x in range(40)
                    if (lambda p: p[2] > 150 and p[2] > p[0] + 60)(pixel(x, y))]
        blue = wait_for(blue_pixels, 10)
        self.assertTrue(blue, "no sign")
        xs, ys = [x for x, _ in blue], [y for _, y in blue]
        self.assertGreaterEqual(max(xs) - min(xs) + 1, 30, (min(xs), max(xs)))
        self.assertGreaterEqual(max(ys) - min(ys) + 1, 30, (min(ys), max(ys)))
        self.assertLessEqual(max(xs + ys), 2 + 35)
        self.probe.ask("post", window["hwnd"], WM_SYSCOMMAND, SC_RESTORE, 0)
        normal = [513, 360, 513 + 1392, 360 + 720]
        restored = wait_for(lambda: (lambda i: i["rect"] == normal and i)(
            self.probe.ask("info", window["hwnd"])), 5)
        self.assertTrue(restored, self.probe.ask("info", window["hwnd"]))
        self.assertFalse(restored["zoomed"])
        self.assertEqual(self.close_viewer(run, window), 0)


class ProgramFolderTest(ViewerTestCase):
    def check_publication_opens(self, pub, folder_wine, title, address=None):
        run = self.start(pub)
        window = self.main_window()
        self.assertTrue(run.wait_event("load-url", 10, count=2))
        self.assertEqual(run.events("load-url")[1]["url"],
                         address or folder_wine + "flipbook.html")
        self.assertEqual(self.probe.ask("info", window["hwnd"])["caption"], title)
        self.assertEqual(self.close_viewer(run, window), 0)

    def test_folders_whose_names_the_engine_would_misread(self):
        # "#" would start a fragment and "%41" be decoded in a plain path:
        # such a folder gets a file address, every other one the plain path.
        for name, escaped in (("Books #1", "Books %231"), ("100% sure", "100%25 sure"),
                              ("a%41b", "a%2541b")):
            with self.subTest(name):
                pub = self.publication(name=name, flipbook="<p>x</p>", title=b"Named\r\n")
                address = "file:///" + (pub.folder_wine[:-len(name)] + escaped).replace("\\", "/")
                self.check_publication_opens(pub, pub.folder_wine + "\\", "Named",
                                             address + "/flipbook.html")

    def test_title_files_that_are_huge_or_binary(self):
        # A 16 MiB line gives what its first 64 KiB hold; binary bytes are
        # text up to the first zero.
        binary = bytes(range(0xA0, 0x100)) + b"\0\x01\x02\r\n" + bytes(range(256)) * 4
        cases = [("huge", b"T" * (16 << 20), "T" * 65536),
                 ("binary", binary, bytes(range(0xA0, 0x100)).decode("cp1252"))]
        for name, data, caption in cases:
            with self.subTest(name):
                pub = self.publication(name=name, flipbook="<p>x</p>", title=data)
                run = self.start(pub)
                window = self.main_window()
                self.assertTrue(run.wait_event("load-url", 10, count=2))
                self.assertEqual(self.probe.ask("info", window["hwnd"])["caption"], caption)
                self.assertEqual(self.close_viewer(run, window), 0)

    def test_a_folder_named_outside_the_ansi_code_page(self):
        # Code page 1252 has neither of the two Chinese characters.
        pub = self.publication(name="Publications \u51fa\u7248", flipbook="<p>x</p>",
                               title=b"Outside the code page\r\n")
        self.check_publication_opens(pub, pub.folder_wine + "\\", "Outside the code page")

    def test_a_drive_root(self):
        pub = self.publication(name="root", flipbook="<p>x</p>", title=b"At the root\r\n")
        self.session.map_drive("r", pub.folder)
        pub.exe = "R:\\viewer.exe"
        self.check_publication_opens(pub, "R:\\", "At the root")


if __name__ == "__main__":
    unittest.main()
