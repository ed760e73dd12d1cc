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
        log = self.capture_shell(".zip")
        self.start_viewer(shell_log=log)
        folder = self.pub.folder_wine
        url_folder = folder.replace("\\", "/")
        for name in ("book.zip", "tool.exe"):
            with open(os.path.join(self.pub.folder, name), "w") as f:
                f.write("never written by the engine")
        # (address, what the shell gets; None: nothing)
        cases = [("https://example.test/files/book.zip?v=2", "https://example.test/files/book.zip?v=2"),
                 ("file:///" + url_folder + "/book.zip", folder + "\\book.zip"),
                 ("local://" + url_folder.replace(":", "", 1) + "/book.zip?v=2#x",
                  folder + "\\book.zip"),
                 ("file:///" + url_folder + "/tool.exe", None),
                 ("local://" + url_folder.replace(":", "", 1) + "/tool.exe", None),
                 ("data:application/zip;base64,UEsFBgAAAAAAAAAAAAAAAAAAAAAAAA==", None),
                 # Reported on before the engine asks where it goes, and
                 # cancelled there: the engine never asks.
                 ("file:///" + url_folder + "/book.zip early=1", folder + "\\book.zip")]
        for i, (url, expected) in enumerate(cases):
            count = len(self.shell_starts(log))
            self.run_.command("download " + url)
            self.results("download-result", i + 1)
            if expected is not None:
                # Each waits alone for the window to hand it on.
                self.assertTrue(wait_for(lambda: len(self.shell_starts(log)) > count, 20), url)
                self.assertEqual(windows_args(self.shell_starts(log)[-1][0])[1:], [expected])
                continue
            # A web address after a dropped one: once the shell got it, the
            # dropped one had its turn (or was replaced by it: harmless).
            marker = "http://example.test/after/%d" % i
            self.run_.command("popup " + marker)
            self.assertTrue(wait_for(lambda: any(windows_args(c)[1:] == [marker]
                                                 for c, _ in self.shell_starts(log)), 20), url)
        opened = {windows_args(c)[1] for c, _ in self.shell_starts(log)}
        markers = {"http://example.test/after/%d" % i for i in range(len(cases))}
        self.assertEqual(opened - markers, {e for _, e in cases if e is not None})
        self.assertEqual({cwd for _, cwd in self.shell_starts(log)}, {folder})
        for r in self.run_.events("download-result"):
            with self.subTest(r["url"]):
                # Never continued, so never written; cancelled at its first
                # report, whether its address went on or not.
                self.assertEqual((r["called"], r["conts"], r["updated"], r["cancels"],
                                  r["released"]), ("1", "0", "1", "1", "1"), r)
        self.assertEqual([r["asked"] for r in self.run_.events("download-result")],
                         ["1"] * (len(cases) - 1) + ["0"])
        self.assertFalse(self.run_.events("download-cont"))
        self.finish()


if __name__ == "__main__":
    unittest.main()
