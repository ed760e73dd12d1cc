"""Navigations, loads and a dead renderer, announced from the test engine's
own threads to the real viewer: which navigations stay, which are
cancelled, what the shell is given, and how a blank or dead page comes
back."""

import os
import time
import unittest
import urllib.parse

from viewerlib import ViewerTestCase, unix_to_wine, wait_for

IDOK = 1
# The identifier the test engine gives every frame inside the page.
SUB_FRAME_ID = 1 << 40
# What the viewer waits between two hand-offs of navigations, and a margin;
# a click of the reader's counts for as long.
HAND_OFF_INTERVAL = 1.05


class NavigationCase(ViewerTestCase):
    def start_viewer(self):
        self.log = self.capture_shell(".pdf")
        self.pub = self.publication(flipbook="<p>x</p>")
        for name in ("second.html", "notes.pdf", "notes.txt"):
            with open(os.path.join(self.pub.folder, name), "w") as f:
                f.write("x")
        folder = self.pub.folder_wine.replace("\\", "/")
        self.file_folder = "file:///" + folder + "/"
        self.local_folder = "local://" + folder.replace(":", "", 1) + "/"
        self.book = self.file_folder + "flipbook.html"
        self.run_ = self.start(self.pub, shell_log=self.log)
        self.window = self.main_window()
        # The browser's own blank start and the book have loaded.
        self.assertTrue(self.run_.wait_event("load-end", 10, count=2))

    def result(self, event, count, timeout=10):
        self.assertTrue(self.run_.wait_event(event, timeout, count=count),
                        "%s: %d lines" % (event, len(self.run_.events(event))))
        return self.run_.events(event)[count - 1]

    def shell_given(self):
        return [cmd.split('" "', 1)[1].rstrip('"') for cmd, _ in self.shell_starts(self.log)]

    def marker(self, i):
        """A popup that reaches the shell, after all that came before it."""
        url = "http://example.test/after/%d" % i
        self.run_.command("popup " + url)
        self.assertTrue(wait_for(lambda: url in self.shell_given(), 15), url)


class NavigationTest(NavigationCase):
    def test_which_navigations_stay_and_what_the_shell_is_given(self):
        self.start_viewer()
        f, l = self.file_folder, self.local_folder
        shell_path = self.pub.folder_wine + "\\notes.pdf"
        # (command options, cancelled, what the shell gets or None)
        # input=1: the reader clicked the page just before.
        rows = [
            (f + "second.html", "", 0, None),
            (f + "second.html?page=2#top", "transition=link+client_redirect", 0, None),
            (f + "flipbook.html#p=3", "", 0, None),
            (l, "", 0, None),
            (l + "flipbook.html", "method=POST transition=form_submit", 0, None),
            (l + "notes.txt#part2", "current=" + l + "notes.txt", 0, None),
            (f + "notes.pdf", "input=1", 1, shell_path),
            (l + "notes.pdf", "input=1", 1, shell_path),
            ("http://127.0.0.1:9/page", "input=1", 1, "http://127.0.0.1:9/page"),
            ("mailto:reader@example.test", "input=1", 1, "mailto:reader@example.test"),
            ("http://example.test/moved", "redirect=1 transition=link+server_redirect input=1", 1,
             "http://example.test/moved"),
            # A button's script that sends the page on the reader's click.
            ("http://example.test/button", "transition=link+client_redirect input=1", 1,
             "http://example.test/button"),
            # Refused by the shell's filter, or never offered to it.
            ("file://server/share/page.html", "input=1", 1, None),
            ("data:text/html,x", "input=1", 1, None),
            ("c:\\notes.pdf", "input=1", 1, None),
            ("http://example.test/form", "method=POST transition=form_submit input=1", 1, None),
            # With nobody near: a script's click, a timer, a redirect.
            ("http://example.test/click", "", 1, None),
            (f + "notes.pdf", "", 1, None),
            ("http://example.test/timer", "transition=link+client_redirect", 1, None),
            ("https://example.test/bust", "redirect=1 transition=link+client_redirect", 1, None),
            # Frames inside the page go where they like.
            ("http://example.test/ad", "frame=sub transition=auto_subframe", 0, None),
            ("file:///C:/", "frame=sub transition=manual_subframe", 0, None),
            (l + "notes.pdf", "frame=sub", 0, None),
        ]
        last_hand_off = 0.0
        for i, (url, options, cancelled, given) in enumerate(rows):
            with self.subTest(url=url, options=options):
                if cancelled and "frame=sub" not in options:
                    # The viewer hands on one navigation a second at most.
                    wait_for(lambda: time.monotonic() - last_hand_off >= HAND_OFF_INTERVAL, 5)
                if "current=" not in options:
                    options += " current=" + self.book
                before = len(self.shell_given())
                self.run_.command("browse %s %s" % (url, options))
                r = self.result("browse-result", i + 1)
                last_hand_off = time.monotonic()
                self.assertEqual(r["url"], url)
                self.assertEqual(r["called"], "1")
                self.assertEqual(r["result"], str(cancelled))
                self.assertEqual((r["browser_released"], r["frame_released"],
                                  r["request_released"]), ("1", "1", "1"))
                if given:
                    self.assertTrue(wait_for(lambda: given in self.shell_given()[before:], 15),
                                    self.shell_given()[before:])
                self.marker(i)
                expected = ([given] if given else []) + ["http://example.test/after/%d" % i]
                self.assertEqual(self.shell_given()[before:], expected)
        self.assertEqual(self.close_viewer(self.run_, self.window), 0)
        self.assertEqual(self.run_.events("shutdown-done")[0]["leaks"], "0")

    def test_a_page_that_leaves_again_and_again_opens_the_browser_once_a_second(self):
        self.start_viewer()
        # With the reader clicking away: once a second at most.
        start = time.monotonic()
        for i in range(30):
            self.run_.command("browse http://example.test/loop/%d current=%s input=1"
                              % (i, self.book))
        self.result("browse-result", 30, timeout=60)
        elapsed = time.monotonic() - start
        # With nobody near, once the reader's last click is a second old:
        # never.
        wait_for(lambda: time.monotonic() - start - elapsed > HAND_OFF_INTERVAL, 5)
        for i in range(30):
            self.run_.command("browse http://example.test/alone/%d current=%s" % (i, self.book))
        self.result("browse-result", 60)
        self.assertEqual({r["result"] for r in self.run_.events("browse-result")}, {"1"})
        self.marker(0)
        handed = [u for u in self.shell_given() if "/loop/" in u]
        self.assertGreaterEqual(len(handed), 1)
        self.assertLessEqual(len(handed), int(elapsed / 1.0) + 1, (handed, elapsed))
        self.assertEqual([u for u in self.shell_given() if "/alone/" in u], [])

    def test_a_link_for_another_tab_is_a_popup(self):
        self.start_viewer()
        self.run_.command("open-url-from-tab http://example.test/ctrl disposition=background")
        r = self.result("open-url-from-tab-result", 1)
        self.assertEqual((r["result"], r["browser_released"], r["frame_released"]),
                         ("1", "1", "1"))
        self.assertTrue(wait_for(lambda: self.shell_given() == ["http://example.test/ctrl"], 15),
                        self.shell_given())
        self.run_.command("open-url-from-tab %snotes.pdf disposition=foreground"
                          % self.file_folder)
        self.assertEqual(self.result("open-url-from-tab-result", 2)["result"], "1")
        self.assertTrue(wait_for(lambda: len(self.shell_given()) >= 2, 15))
        self.assertEqual(self.shell_given()[1], self.pub.folder_wine + "\\notes.pdf")
        # One for this very frame is judged as the navigation begins.
        self.run_.command("open-url-from-tab http://example.test/here disposition=current")
        self.assertEqual(self.result("open-url-from-tab-result", 3)["result"], "0")
        self.marker(0)
        self.assertNotIn("http://example.test/here", self.shell_given())
        self.assertEqual(len(self.run_.events("create-browser")), 1)


class FrameMarkTest(NavigationCase):
    def request(self, url, options):
        """The request-result of one local: request asked with options."""
        out = os.path.join(self.session.tmp, "request-%d.bin" % len(os.listdir(self.session.tmp)))
        self.run_.command("request %s out=%s %s" % (url, unix_to_wine(out), options))
        self.assertTrue(wait_for(lambda: any(e.get("out") == unix_to_wine(out)
                                             for e in self.run_.events("request-result")), 15),
                        url)
        return [e for e in self.run_.events("request-result")
                if e.get("out") == unix_to_wine(out)][0]

    def test_a_frame_sent_to_the_web_reads_no_local_file_from_then_on(self):
        self.start_viewer()
        book = urllib.parse.quote(self.book, safe="")
        main = "frame=1," + book
        # The frame inside the page shows a page of the publication each
        # time it asks: only where it was sent tells it apart.
        sub = "frame=%d,%s %s" % (SUB_FRAME_ID, book, main)
        other = "frame=2,%s %s" % (book, main)
        l = self.local_folder
        steps = [
            # (what, browse options or None, the request's frames, served)
            ("a frame sent to a page of the publication", l + "second.html frame=sub", sub, True),
            ("the main frame's link to the web, handed on", "http://127.0.0.1:9/page input=1",
             "", True),
            ("the main frame's web form, refused", "http://example.test/form method=POST "
             "transition=form_submit", "", True),
            ("the frame sent to the web", "http://127.0.0.1:9/ad frame=sub "
             "transition=auto_subframe", sub, False),
            ("another frame of the publication", None, other, True),
            ("the frame sent back to the publication", self.book + " frame=sub", sub, False),
            ("the main frame after all of it", None, "", True),
            ("the main frame named by its parts", None, main, True),
        ]
        browsed = 0
        for what, browse, frames, served in steps:
            with self.subTest(what):
                if browse:
                    self.run_.command("browse " + browse)
                    browsed += 1
                    r = self.result("browse-result", browsed)
                    self.assertEqual(r["result"], "0" if "frame=sub" in browse else "1")
                for name, status in (("notes.txt", "200" if served else "404"),
                                     ("missing.txt", "404")):
                    r = self.request(l + name, frames)
                    self.assertEqual((r["status"], r["released"]), (status, "1"),
                                     (name, r["leaked"]))
        self.assertTrue(wait_for(lambda: "http://127.0.0.1:9/page" in self.shell_given(), 15),
                        self.shell_given())
        self.marker(0)
        self.assertEqual(self.shell_given(),
                         ["http://127.0.0.1:9/page", "http://example.test/after/0"])


class BlankPageTest(NavigationCase):
    def test_a_blank_main_frame_after_the_first_load_goes_back_to_the_book(self):
        self.start_viewer()
        self.run_.command("load-start %ssecond.html#p=2" % self.file_folder)
        self.result("load-start-result", 1)
        loads = len(self.run_.events("load-url"))
        ends = len(self.run_.events("load-end"))
        # Back from the first page, or a page a web page sent the top to,
        # whatever the history holds ahead: a new load of the last page of
        # the book shown, not a step forward into the history. A source view
        # shows the book's own address beneath its own.
        foreign = ["about:blank", "about:blank#x", "data:text/html,x",
                   "%s shown=view-source:%s" % (self.book, self.book)]
        for i, page in enumerate(foreign):
            with self.subTest(page):
                self.run_.command("load-start " + page)
                self.assertTrue(self.run_.wait_event("load-url", 10, count=loads + i + 1))
                self.assertEqual(self.run_.events("load-url")[-1]["url"],
                                 self.file_folder + "second.html#p=2")
                # The book is back before the next one comes.
                self.assertTrue(self.run_.wait_event("load-end", 10, count=ends + i + 1))
        # A blank frame inside the page is the page's business.
        self.run_.command("load-start about:blank frame=sub")
        self.result("load-start-result", len(foreign) + 2)
        self.assertFalse(self.run_.wait_event("load-url", 1, count=loads + len(foreign) + 1))
        # The frame goes back at once; the browser once the book is loaded
        # again, after the engine's callback.
        self.assertEqual({r["frame_released"] for r in self.run_.events("load-start-result")},
                         {"1"})
        self.assertEqual(self.close_viewer(self.run_, self.window), 0)
        self.assertEqual(self.run_.events("shutdown-done")[0]["leaks"], "0")


class LeavingAPageTest(NavigationCase):
    def test_a_foreign_page_is_left_without_a_box_the_books_own_box_stays(self):
        self.start_viewer()
        # (the page that asks, answered by the viewer)
        rows = [(self.book, "0"), (self.file_folder + "second.html", "0"),
                (self.local_folder + "notes.html", "0"), ("data:text/html,stay", "1"),
                ("view-source:" + self.book, "1"), ("about:blank", "1"),
                ("http://example.test/", "1")]
        for i, (url, answered) in enumerate(rows):
            with self.subTest(url):
                self.run_.command("before-unload " + url)
                r = self.result("before-unload-result", i + 1)
                self.assertEqual((r["called"], r["result"], r["conts"]), ("1", answered, answered))
                if answered == "1":
                    self.assertEqual(r["success"], "1")
                self.assertEqual((r["browser_released"], r["callback_released"]), ("1", "1"))
        self.assertEqual(self.close_viewer(self.run_, self.window), 0)
        self.assertEqual(self.run_.events("shutdown-done")[0]["leaks"], "0")


class DeadRendererTest(NavigationCase):
    def test_a_dead_page_comes_back_three_times_a_minute_then_a_box_says_so(self):
        self.start_viewer()
        self.run_.command("load-start " + self.book)
        self.result("load-start-result", 1)
        page = self.file_folder + "second.html#p=4"
        self.run_.command("load-start " + page)
        self.result("load-start-result", 2)
        loads = len(self.run_.events("load-url"))
        for i in range(3):
            self.run_.command("terminate " + ("abnormal", "killed", "crashed")[i])
            r = self.result("terminate-result", i + 1)
            self.assertEqual((r["called"], r["browser_released"]), ("1", "1"))
            self.assertTrue(self.run_.wait_event("load-url", 10, count=loads + i + 1))
            self.assertEqual(self.run_.events("load-url")[-1]["url"], page)
        self.run_.command("terminate crashed")
        box = self.probe.ask("wait-dialog", 15000)
        self.assertIsNotNone(box, "no box after the fourth end")
        self.assertEqual(box["owner"], self.window["hwnd"])
        text = self.probe.ask("dialog-text", box["hwnd"])
        self.assertIn("The page stopped working. F5 loads it again.", text["texts"])
        self.assertEqual(text["caption"], self.probe.ask("info", self.window["hwnd"])["caption"])
        self.assertEqual(text["caption"], "pub")  # the folder's name, without a title.dat
        self.probe.ask("click", box["hwnd"], IDOK)
        self.assertEqual(len(self.run_.events("load-url")), loads + 3)
        self.assertTrue(self.probe.ask("ping", self.window["hwnd"], 5000)["answered"])
        self.assertEqual(self.close_viewer(self.run_, self.window), 0)
        self.assertEqual(self.run_.events("shutdown-done")[0]["leaks"], "0")


if __name__ == "__main__":
    unittest.main()
