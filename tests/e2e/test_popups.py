"""Popups from the engine's own threads, handed to the shell by the real
viewer: what the shell is given, with which working directory, and what it
is never given. The shell's side is a logger of ours registered for the web
and mail schemes and one document type."""

import os
import unittest

from viewerlib import BUILD, ViewerTestCase, unix_to_wine, wait_for, windows_args

# Types of local file that start code on Windows, each of which once reached
# the shell: none may, whatever PATHEXT says.
RUNNING_TYPES = [".appref-ms", ".application", ".jnlp", ".settingcontent-ms", ".pyw", ".xbap",
                 ".diagcab", ".appinstaller", ".website", ".wsc", ".gadget", ".msix", ".psc1",
                 ".library-ms"]


class PopupCase(ViewerTestCase):
    """A viewer whose shell calls start a logger of ours."""

    def start_viewer(self, pub=None):
        self.log = self.capture_shell(".epub")
        self.pub = pub or self.publication(flipbook="<p>x</p>", title=b"Popups\r\n")
        self.run_ = self.start(self.pub, shell_log=self.log)
        self.window = self.main_window()
        self.assertTrue(self.run_.wait_event("load-url", 10, count=2))

    def urls_opened(self, count, timeout=20):
        wait_for(lambda: len(self.shell_starts(self.log)) >= count, timeout)
        return [cmd.split('" "', 1)[1].rstrip('"') if '" "' in cmd else cmd
                for cmd, _ in self.shell_starts(self.log)]

    def popup_results(self, count, timeout=20):
        self.assertTrue(self.run_.wait_event("popup-result", timeout, count=count),
                        "%d popups answered" % len(self.run_.events("popup-result")))
        return self.run_.events("popup-result")


class PopupTest(PopupCase):
    def test_a_popup_opens_in_the_shell_and_the_page_stays(self):
        self.start_viewer()
        self.run_.command("popup http://example.test/one?x=1 gesture=1")
        result = self.popup_results(1)[0]
        self.assertEqual((result["result"], result["browser_released"], result["frame_released"],
                          result["client_out"]), ("1", "1", "1", "same"))
        self.assertEqual(result["_thread"], "engine")
        starts = wait_for(lambda: self.shell_starts(self.log), 15)
        self.assertEqual(self.urls_opened(1), ["http://example.test/one?x=1"])
        self.assertEqual(starts[0][1], self.pub.folder_wine)
        # No second browser, no new navigation.
        self.assertEqual(len(self.run_.events("create-browser")), 1)
        self.assertEqual(len(self.run_.events("load-url")), 2)
        # A script's popup without a click goes the same way.
        self.run_.command("popup https://example.test/timer gesture=0")
        self.assertEqual(self.urls_opened(2)[1], "https://example.test/timer")
        self.assertEqual(self.close_viewer(self.run_, self.window), 0)
        self.assertEqual(self.run_.events("shutdown-done")[0]["leaks"], "0")
        # The client offered to each popup came with a reference that the
        # viewer gave back: the engine's release of the browser's client
        # is the last one.
        self.assertEqual([e["deleted"] for e in self.run_.events("client-released")], ["1"])

    def test_two_popups_before_the_first_message_is_handled(self):
        self.start_viewer()
        # The GUI thread is held up while both popups arrive: each message
        # then opens the address stored last.
        self.run_.command("busy 1500")
        self.assertTrue(self.run_.wait_event("busy-begin", 5))
        self.run_.command("popup http://example.test/first")
        self.assertTrue(self.run_.wait_event("popup-result", 5))
        self.run_.command("popup http://example.test/second")
        self.popup_results(2)
        self.assertEqual(self.urls_opened(2), ["http://example.test/second"] * 2)
        # A third popup's message comes after both: nothing else came between.
        self.run_.command("popup http://example.test/third")
        self.assertEqual(self.urls_opened(3), ["http://example.test/second"] * 2 +
                         ["http://example.test/third"])

    def test_a_burst_from_several_threads(self):
        self.start_viewer()
        self.run_.command("popups 100 8 http://example.test/burst/")
        results = self.popup_results(100, 30)
        self.assertEqual({r["result"] for r in results}, {"1"})
        self.assertEqual({(r["browser_released"], r["frame_released"]) for r in results},
                         {("1", "1")})
        # The window keeps answering while the shell calls are made.
        ping = self.probe.ask("ping", self.window["hwnd"], 5000)
        self.assertTrue(ping["answered"], ping)
        # One shell call per message, each with an address of the burst.
        opened = self.urls_opened(100, 120)
        self.assertEqual(len(opened), 100)
        burst = {"http://example.test/burst/%d" % i for i in range(100)}
        self.assertTrue(set(opened) <= burst, set(opened) - burst)
        self.assertEqual(self.close_viewer(self.run_, self.window), 0)
        self.assertEqual(self.run_.events("shutdown-done")[0]["leaks"], "0")

    def test_what_the_shell_is_given_and_what_it_never_is(self):
        self.start_viewer()
        folder = self.pub.folder_wine
        url_folder = "file:///" + folder.replace("\\", "/")
        with open(os.path.join(self.pub.folder, "notes.epub"), "w") as f:
            f.write("a document")
        for name in ("tool.exe", "run.bat", "page.hta"):
            with open(os.path.join(self.pub.folder, name), "w") as f:
                f.write("never started")
        dropped = [url_folder + "/tool.exe", url_folder + "/tool.ex%65", url_folder + "/run.bat",
                   url_folder + "/page.hta", folder + "\\tool.exe", "\\\\server\\share\\a.pdf",
                   "file://server/share/a.pdf", "ms-msdt:/id PCWDiagnostic", "search-ms:query=x",
                   "javascript:alert(1)"]
        # One at a time, each followed by a web address that does reach the
        # shell, so that the stored address is rarely replaced before its
        # message is handled. When it is (the GUI thread was slow), the
        # message opens the newer address: so the check is what may and what
        # may never reach the shell, not the exact sequence.
        # A local address reaches the shell as the path it names, without its
        # query and fragment: Windows has no program for the scheme itself.
        local_folder = "local://" + folder.replace(":", "", 1).replace("\\", "/")
        with open(os.path.join(self.pub.folder, "chapter.epub"), "w") as f:
            f.write("a document")
        opened = [url_folder + "/notes.epub", local_folder + "/chapter.epub?page=2#part-3",
                  "mailto:reader@example.test"]
        dropped += [local_folder + "/tool.exe?x=.epub", local_folder + "/tool.exe#.epub",
                    "local://C/Books/%zz.epub"]
        for i, url in enumerate(dropped + opened):
            self.run_.command("popup " + url.replace(" ", "%20"))
            self.popup_results(2 * i + 1)
            self.run_.command("popup http://example.test/after/%d" % i)
            self.popup_results(2 * i + 2)
            wait_for(lambda: any(cmd.endswith('/after/%d"' % i)
                                 for cmd, _ in self.shell_starts(self.log)), 15)
        self.assertEqual({r["result"] for r in self.run_.events("popup-result")}, {"1"})
        starts = self.shell_starts(self.log)
        given = {cmd.split('" "', 1)[1].rstrip('"') for cmd, _ in starts}
        # A file address reaches the document's program as its path.
        documents = {self.pub.folder_wine + "\\notes.epub", self.pub.folder_wine + "\\chapter.epub"}
        allowed = documents | {opened[2]}
        allowed |= {"http://example.test/after/%d" % i for i in range(len(dropped + opened))}
        self.assertTrue(given <= allowed, given - allowed)
        self.assertTrue(documents | {opened[2]} <= given, given)
        self.assertEqual({cwd for _, cwd in starts}, {folder})

    def test_a_popup_without_an_address(self):
        self.start_viewer()
        self.run_.command("popup -")
        result = self.popup_results(1)[0]
        self.assertEqual((result["url"], result["result"]), ("", "1"))
        self.assertTrue(self.probe.ask("ping", self.window["hwnd"], 5000)["answered"])
        self.assertEqual(self.close_viewer(self.run_, self.window), 0)

    def test_working_directory_at_a_drive_root_and_outside_the_code_page(self):
        for name, drive in (("root", "r"), ("Publications \u51fa\u7248", None)):
            with self.subTest(name):
                pub = self.publication(name=name, flipbook="<p>x</p>")
                expected = pub.folder_wine
                if drive:
                    self.session.map_drive(drive, pub.folder)
                    pub.exe = drive.upper() + ":\\viewer.exe"
                    expected = drive.upper() + ":\\"
                self.start_viewer(pub)
                self.run_.command("popup http://example.test/" + (drive or "named"))
                starts = wait_for(lambda: self.shell_starts(self.log), 15)
                self.assertTrue(starts)
                self.assertEqual(starts[0][1], expected)
                self.assertEqual(self.close_viewer(self.run_, self.window), 0)


class HostilePopupTest(PopupCase):
    """Addresses a hostile page opens: none may start a program, and none
    may hand a program arguments of the page's choosing."""

    def popup_exact(self, url):
        """A popup to exactly this address (spaces, quotes and all)."""
        path = os.path.join(self.session.tmp, "url-%d.txt" % len(os.listdir(self.session.tmp)))
        with open(path, "w", encoding="utf-8") as f:
            f.write(url)
        count = len(self.run_.events("popup-result"))
        self.run_.command("popup @" + unix_to_wine(path))
        self.popup_results(count + 1)

    def settle(self, marker):
        """A web address after the others: once the shell got it, every
        message before it was handled."""
        self.popup_exact("http://example.test/settle/" + marker)
        self.assertTrue(wait_for(lambda: any(cmd.endswith('/settle/%s"' % marker)
                                             for cmd, _ in self.shell_starts(self.log)), 20))

    def test_types_that_run_code_and_disguised_programs_start_nothing(self):
        self.log = self.capture_shell(".epub", *RUNNING_TYPES)
        self.pub = self.publication(flipbook="<p>x</p>")
        folder = self.pub.folder_wine
        url_folder = "file:///" + folder.replace("\\", "/")
        for t in RUNNING_TYPES:
            with open(os.path.join(self.pub.folder, "a" + t), "w") as f:
                f.write("would start code")
        # A program that records its own start, under names a shell runs.
        for name in ("a.exe", "a.bat"):
            with open(BUILD["shelllog"], "rb") as src, open(os.path.join(self.pub.folder, name),
                                                              "wb") as dst:
                dst.write(src.read())
        with open(os.path.join(self.pub.folder, "notes.epub"), "w") as f:
            f.write("a document")
        os.mkdir(os.path.join(self.pub.folder, "Chapters"))
        self.run_ = self.start(self.pub, shell_log=self.log, env={"E": "exe"})
        self.window = self.main_window()
        hostile = [url_folder + "/a" + t for t in RUNNING_TYPES]
        hostile += [folder + "\\a" + t for t in RUNNING_TYPES]
        hostile += [url_folder + "/a.exe%00.pdf", url_folder + "/a.bat%00.txt",
                    folder + "\\a.%E%", url_folder + "/a.%25E%25", folder + "\\a",
                    folder + "\\Missing\\"]
        for url in hostile:
            self.popup_exact(url)
        self.settle("hostile")
        # Documents and folders still reach the shell, each waiting alone.
        wanted = [(url_folder + "/notes.epub", folder + "\\notes.epub"),
                  (folder + "\\Chapters", folder + "\\Chapters\\")]
        for i, (url, _) in enumerate(wanted):
            self.popup_exact(url)
            self.assertTrue(wait_for(lambda: len(self.shell_starts(self.log)) > i + 1, 20), url)
        given = [cmd for cmd, _ in self.shell_starts(self.log)]
        exe = unix_to_wine(BUILD["shelllog"])
        # Only the logger itself ever ran, never one of the copies.
        self.assertTrue(all(windows_args(cmd)[0] == exe for cmd in given), given)
        # The argument as the shell wrote it: a folder's closing separator
        # stands before the closing quote.
        opened = [cmd.split('" ', 1)[1] for cmd in given]
        self.assertEqual(opened, ['"%s"' % path for path in
                                  ["http://example.test/settle/hostile"] +
                                  [path for _, path in wanted]])

    def test_a_bare_folder_name_opens_the_folder_and_starts_nothing(self):
        # Folders named like programs the shell can find: one beside the
        # viewer's own folder's Chapters.exe, one like the viewer, one like
        # a program of the system.
        self.log = self.capture_shell(".epub")
        self.pub = self.publication(flipbook="<p>x</p>")
        names = ["Chapters", "viewer", "notepad"]
        for name in names:
            os.mkdir(os.path.join(self.pub.folder, name))
        with open(BUILD["shelllog"], "rb") as src, \
                open(os.path.join(self.pub.folder, "Chapters.exe"), "wb") as dst:
            dst.write(src.read())
        self.run_ = self.start(self.pub, shell_log=self.log)
        self.window = self.main_window()
        for i, name in enumerate(names):
            self.popup_exact(name)
            self.assertTrue(wait_for(lambda: len(self.shell_starts(self.log)) > i, 20), name)
        exe = unix_to_wine(BUILD["shelllog"])
        given = [cmd for cmd, _ in self.shell_starts(self.log)]
        # Each time the folder's program, with the folder's absolute path.
        self.assertTrue(all(windows_args(cmd)[0] == exe for cmd in given), given)
        self.assertEqual([cmd.split('" ', 1)[1] for cmd in given],
                         ['"%s\\%s\\"' % (self.pub.folder_wine, name) for name in names])
        self.assertIsNone(self.probe.ask("wait-window", "Notepad", 0))
        self.assertEqual(self.close_viewer(self.run_, self.window), 0)
        self.assertEqual(len(self.run_.events("initialize")), 1, "a second viewer started")

    def test_an_address_cannot_hand_a_program_arguments(self):
        self.start_viewer()
        cases = [('http://example.test/#a" --evil-flag "b',
                  "http://example.test/#a%22%20--evil-flag%20%22b"),
                 ('mailto:reader@example.test?subject=a b&body="c" | d',
                  "mailto:reader@example.test?subject=a%20b&body=%22c%22%20%7C%20d")]
        for i, (url, _) in enumerate(cases):
            # One at a time: each waits alone for the window to take it.
            self.popup_exact(url)
            self.assertTrue(wait_for(lambda: len(self.shell_starts(self.log)) > i, 20))
        # The browser and the mail program each get one argument, the address.
        self.assertEqual([windows_args(cmd)[1:] for cmd, _ in self.shell_starts(self.log)],
                         [[address] for _, address in cases])

    def test_addresses_longer_than_the_system_takes_are_dropped(self):
        self.start_viewer()
        head = "http://example.test/"
        for length in (2084, 5000):
            self.popup_exact(head + "a" * (length - len(head)))
        self.settle("long")
        self.assertEqual(len(self.shell_starts(self.log)), 1)
        self.assertEqual(self.close_viewer(self.run_, self.window), 0)


class PopupLoadTest(PopupCase):
    def test_ten_thousand_popups_from_four_threads(self):
        # The shell call is answered by the test engine's recorder: the real
        # one starts a program each time.
        self.pub = self.publication(flipbook="<p>x</p>")
        self.run_ = self.start(self.pub, env={"TESTCEF_SHELL": "record"})
        self.window = self.main_window()
        self.assertTrue(self.run_.wait_event("shell-hook", 10))
        self.run_.command("popups 10000 4 http://example.test/load/")
        # The window keeps answering while the popups come and go.
        while not self.run_.events("popups-done"):
            ping = self.probe.ask("ping", self.window["hwnd"], 5000)
            self.assertTrue(ping["answered"], ping)
            self.probe.ask("post", self.window["hwnd"], 0x0000, 0, 0)  # WM_NULL
        self.assertEqual(self.run_.events("popups-done")[0]["cancelled"], "10000")
        self.run_.command("popup http://example.test/last")
        calls = wait_for(lambda: (lambda c: len(c) == 10001 and c)(
            self.run_.events("shell-execute")), 120)
        self.assertTrue(calls, "%d shell calls" % len(self.run_.events("shell-execute")))
        self.assertEqual(calls[-1]["file"], "http://example.test/last")
        burst = {"http://example.test/load/%d" % i for i in range(10000)}
        self.assertTrue({c["file"] for c in calls[:-1]} <= burst | {"http://example.test/last"})
        self.assertEqual({(c["gui"], c["directory"]) for c in calls}, {("1", self.pub.folder_wine)})
        self.assertEqual(self.close_viewer(self.run_, self.window), 0)
        self.assertEqual(self.run_.events("shutdown-done")[0]["leaks"], "0")


if __name__ == "__main__":
    unittest.main()
