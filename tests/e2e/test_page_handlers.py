"""The engine's defaults that a reader meets, as the viewer answers them,
driven by the test engine from its own threads: the context menu for each
kind of click, drags onto the window, and downloads of each kind of
address."""

import os
import unittest

from viewerlib import ViewerTestCase, wait_for, windows_args


class PageHandlerCase(ViewerTestCase):
    def start_viewer(self, **kw):
        self.pub = self.publication(flipbook="<p>x</p>")
        self.run_ = self.start(self.pub, **kw)
        self.window = self.main_window()
        self.assertTrue(self.run_.wait_event("load-url", 10, count=2))

    def results(self, event, count, timeout=20):
        self.assertTrue(self.run_.wait_event(event, timeout, count=count),
                        "%d of %d %s" % (len(self.run_.events(event)), count, event))
        return self.run_.events(event)

    def finish(self):
        self.assertEqual(self.close_viewer(self.run_, self.window), 0)
        self.assertEqual(self.run_.events("shutdown-done")[0]["leaks"], "0")


class ContextMenuTest(PageHandlerCase):
    def test_the_reader_keeps_editing_printing_and_spelling(self):
        self.start_viewer()
        # The engine's entries for each kind of click, and what stays of them:
        # never Back, Forward or View source, never a separator at an end.
        cases = [("page", "131"), ("link", "131"), ("image", "131"), ("selection", "113"),
                 ("editable", "110,111,-,112,113,114,115,-,116"),
                 ("misspelled", "200,201,-,206,-,110,111,-,112,113,114,115,-,116"),
                 ("plugin", "")]
        for kind, _ in cases:
            self.run_.command("context-menu " + kind)
            # One at a time: the log then follows the table.
            self.results("context-menu-result", cases.index((kind, _)) + 1)
        got = {r["kind"]: r for r in self.run_.events("context-menu-result")}
        for kind, left in cases:
            with self.subTest(kind):
                r = got[kind]
                self.assertEqual((r["handler"], r["called"], r["released"]), ("1", "1", "1"), r)
                self.assertEqual(r["left"], left)
                # Nothing left: the model is cleared, and no menu appears.
                self.assertEqual(r["clears"], "1" if not left else "0")
        self.finish()


class DragTest(PageHandlerCase):
    def test_files_are_refused_and_links_go_on(self):
        self.start_viewer()
        self.run_.command("drag-enter files=1")
        self.results("drag-enter-result", 1)
        self.run_.command("drag-enter files=0")
        results = self.results("drag-enter-result", 2)
        self.assertEqual([(r["files"], r["result"], r["released"]) for r in results],
                         [("1", "1", "1"), ("0", "0", "1")])
        # The publication stays where it was.
        self.assertEqual(len(self.run_.events("load-url")), 2)
        self.finish()


class DownloadTest(PageHandlerCase):
    def test_each_address_goes_on_through_the_filter_and_every_download_is_cancelled(self):
        log = self.capture_shell(".zip", ".txt")
        self.start_viewer(shell_log=log)
        folder = self.pub.folder_wine
        url_folder = folder.replace("\\", "/")
        local_folder = "local://" + url_folder.replace(":", "", 1)
        os.mkdir(os.path.join(self.pub.folder, "Chapters"))
        for name in ("book.zip", "other.zip", "burst.zip", "tool.exe"):
            with open(os.path.join(self.pub.folder, name), "w") as f:
                f.write("never written by the engine")
        outside = os.path.join(self.session.tmp, "notes.txt")
        with open(outside, "w") as f:
            f.write("the reader's own")
        outside_url = "file:///" + self.pub.folder_wine.rsplit("\\", 1)[0].replace("\\", "/") + \
            "/notes.txt"
        # (address and options, what the shell gets; None: nothing). Nothing
        # tells who started a download: without the reader's click, none
        # goes on; a local one only for a file inside the book's folder.
        cases = [("https://example.test/files/book.zip", None),
                 ("file:///" + url_folder + "/book.zip", None),
                 ("https://example.test/files/book.zip?v=2 input=1",
                  "https://example.test/files/book.zip?v=2"),
                 ("file:///" + url_folder + "/book.zip input=1", folder + "\\book.zip"),
                 (local_folder + "/book.zip?v=2#x input=1", folder + "\\book.zip"),
                 ("file:///" + url_folder + "/tool.exe input=1", None),
                 (local_folder + "/tool.exe input=1", None),
                 ("data:application/zip;base64,UEsFBgAAAAAAAAAAAAAAAAAAAAAAAA== input=1", None),
                 ("file:///" + url_folder + "/ input=1", None),
                 ("file:///" + url_folder + "/Chapters/ input=1", None),
                 (local_folder + "/Chapters/ input=1", None),
                 ("file:///C:/windows/ input=1", None),
                 (outside_url + " input=1", None),
                 ("file:///" + url_folder + "/../" + os.path.basename(self.pub.folder) +
                  "/../notes.txt input=1", None),
                 # Reported on before the engine asks where it goes, and
                 # cancelled there: the engine never asks.
                 ("file:///" + url_folder + "/other.zip early=1 input=1", folder + "\\other.zip")]
        for i, (order, expected) in enumerate(cases):
            count = len(self.shell_starts(log))
            self.run_.command("download " + order)
            self.results("download-result", i + 1)
            if expected is not None:
                # Each waits alone for the window to hand it on.
                self.assertTrue(wait_for(lambda: len(self.shell_starts(log)) > count, 20), order)
                self.assertEqual(windows_args(self.shell_starts(log)[-1][0])[1:], [expected])
                continue
            # A web address after a dropped one: once the shell got it, the
            # dropped one had its turn (or was replaced by it: harmless).
            marker = "http://example.test/after/%d" % i
            self.run_.command("popup " + marker)
            self.assertTrue(wait_for(lambda: any(windows_args(c)[1:] == [marker]
                                                 for c, _ in self.shell_starts(log)), 20), order)
        # A burst of the same download, each try after a click: once.
        burst = "file:///" + url_folder + "/burst.zip"
        self.run_.command("\n".join(["download %s input=1" % burst] * 4))
        self.results("download-result", len(cases) + 4)
        self.run_.command("popup http://example.test/after/burst")
        self.assertTrue(wait_for(lambda: any(windows_args(c)[1:] == ["http://example.test/after/burst"]
                                             for c, _ in self.shell_starts(log)), 20))
        opened = [windows_args(c)[1] for c, _ in self.shell_starts(log)]
        self.assertEqual(opened.count(folder + "\\burst.zip"), 1, opened)
        markers = {"http://example.test/after/%d" % i for i in range(len(cases))}
        self.assertEqual(set(opened) - markers - {"http://example.test/after/burst"},
                         {e for _, e in cases if e is not None} | {folder + "\\burst.zip"})
        self.assertEqual({cwd for _, cwd in self.shell_starts(log)}, {folder})
        for r in self.run_.events("download-result"):
            with self.subTest(r["url"]):
                # Never continued, so never written; cancelled at its first
                # report, whether its address went on or not.
                self.assertEqual((r["called"], r["conts"], r["updated"], r["cancels"],
                                  r["released"]), ("1", "0", "1", "1", "1"), r)
        self.assertEqual([r["asked"] for r in self.run_.events("download-result")[:len(cases)]],
                         ["1"] * (len(cases) - 1) + ["0"])
        self.assertFalse(self.run_.events("download-cont"))
        self.finish()


class PrintTest(PageHandlerCase):
    def test_with_no_printer_a_print_says_so_under_the_window_s_caption(self):
        # The prefix has no printer: no scheduler runs for it.
        self.start_viewer()
        for _ in range(2):
            self.run_.command("print")
            box = self.probe.ask("wait-dialog", 10000)
            self.assertIsNotNone(box, "no box")
            self.assertEqual(box["owner"], self.window["hwnd"])
            text = self.probe.ask("dialog-text", box["hwnd"])
            self.assertEqual(text["texts"],
                             ["No printer is installed. Add a printer in Windows, then print again."])
            self.assertEqual(text["caption"], self.probe.ask("info", self.window["hwnd"])["caption"])
            self.probe.ask("click", box["hwnd"], 1)
            self.assertTrue(wait_for(lambda: not self.probe.ask("exists", box["hwnd"]), 10))
        # The engine got the system's own answer.
        self.assertEqual([(e["found"], e["error"]) for e in self.run_.events("print")],
                         [("0", "2"), ("0", "2")])
        self.finish()


if __name__ == "__main__":
    unittest.main()
