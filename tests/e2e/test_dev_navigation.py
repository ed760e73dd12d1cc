"""The reader stays in the book, with a real engine (the development engine
behind its adapter): links that leave it go to the shell, the page stays;
no step back shows a blank window; a killed renderer brings its page back."""

import http.server
import os
import shutil
import signal
import threading
import time
import unittest

import devtools
import test_dev_engine as dev
from viewerlib import BUILD, ViewerTestCase, wait_for


class Server(http.server.ThreadingHTTPServer):
    """A loopback web server that counts what it is asked for."""

    def __init__(self):
        self.paths = []
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                server.paths.append(self.path)
                body = b"<title>The web</title><p>the web"
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        super().__init__(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.shutdown()
        self.server_close()


@unittest.skipUnless(os.path.isfile(BUILD["adapter"]), "no development engine adapter")
class DevNavigationTest(ViewerTestCase):
    def start_book(self):
        self.server = Server()
        self.addCleanup(self.server.stop)
        self.shell_log = self.capture_shell(".pdf")
        pub = self.publication(engine="dev", title=b"Leaving\r\n")
        with open(os.path.join(dev.PAGES, "leave.html"), encoding="utf-8") as f:
            page = f.read().replace("WEBPORT", str(self.server.server_address[1]))
        with open(os.path.join(pub.folder, "flipbook.html"), "w", encoding="utf-8") as f:
            f.write(page)
        shutil.copy(os.path.join(dev.PAGES, "second.html"), pub.folder)
        with open(os.path.join(pub.folder, "manual.pdf"), "wb") as f:
            f.write(b"%PDF-1.4\n%%EOF\n")
        self.pub = pub
        self.port = dev.free_port()
        self.run_ = self.start(pub, args=dev.ENGINE_SWITCHES +
                               ["--remote-debugging-port=%d" % self.port],
                               shell_log=self.shell_log)
        self.window = self.main_window()
        self.connect(lambda url: url.endswith("flipbook.html"))

    def connect(self, want):
        """The page whose address satisfies want, once it has loaded."""
        if getattr(self, "page", None):
            self.page.close()  # a target takes one client at a time
        target = devtools.wait_page(self.port, lambda p: p.get("type") == "page" and
                                    want(p.get("url", "")))
        self.page = devtools.Page(target["webSocketDebuggerUrl"])
        self.addCleanup(self.page.close)
        self.assertTrue(wait_for(lambda: want(self.page.evaluate("location.href") or "") and
                                 self.page.evaluate("document.readyState") == "complete", 15),
                        "the page did not load")

    def given(self):
        return [cmd.split('" "', 1)[1].rstrip('"') for cmd, _ in self.shell_starts(self.shell_log)]

    def click(self, element_id):
        box = self.page.evaluate("(function(){var r=document.getElementById(%r)"
                                 ".getBoundingClientRect();return [r.left,r.top,r.width,r.height];"
                                 "})()" % element_id)
        x = self.window["origin"][0] + int(box[0] + box[2] / 2)
        y = self.window["origin"][1] + int(box[1] + box[3] / 2)
        self.session.xdotool("mousemove", str(x), str(y), "click", "1")

    def test_links_that_leave_the_book_go_to_the_shell_and_the_book_stays(self):
        self.start_book()
        loaded_at = self.page.evaluate("window.loadedAt")
        web = "http://127.0.0.1:%d/page" % self.server.server_address[1]
        pdf = self.pub.folder_wine + "\\manual.pdf"
        handed_at = 0
        for element_id, address in (("web", web), ("mail", "mailto:reader@example.test"),
                                    ("pdf", pdf)):
            with self.subTest(element_id):
                # The viewer hands on one navigation a second at most.
                wait_for(lambda: time.monotonic() - handed_at > 1.05, 5)
                before = len(self.given())
                self.click(element_id)
                self.assertTrue(wait_for(lambda: len(self.given()) > before, 15),
                                "nothing reached the shell")
                handed_at = time.monotonic()
                self.assertEqual(self.given()[before:], [address])
                self.assertEqual(self.page.evaluate("window.loadedAt"), loaded_at)
                self.assertTrue(self.page.evaluate("location.href").endswith("flipbook.html"))
        self.assertEqual(self.server.paths, [])
        # A page of the publication opens in the viewer.
        self.click("second")
        self.assertTrue(wait_for(lambda: (self.page.evaluate("location.pathname") or "")
                                 .endswith("second.html"), 15))
        self.assertEqual(len(self.given()), 3)

    def test_a_page_that_keeps_leaving_opens_the_browser_at_most_once_a_second(self):
        self.start_book()
        loaded_at = self.page.evaluate("window.loadedAt")
        web = "http://127.0.0.1:%d/flood" % self.server.server_address[1]
        self.page.evaluate("keepLeaving(%r, 30)" % web)
        self.assertTrue(wait_for(lambda: self.page.evaluate("window.attempts") == 30, 20))
        seconds = (self.page.evaluate("window.leftUntil") -
                   self.page.evaluate("window.leftFrom")) / 1000.0
        # Every hand-off is made before the last attempt returns; the messages
        # that carry them are handled once the marker's has been.
        self.page.evaluate("window.open('http://example.test/marker')")
        self.assertTrue(wait_for(lambda: "http://example.test/marker" in self.given(), 15))
        flood = [u for u in self.given() if "/flood" in u]
        self.assertLessEqual(len(flood), int(seconds) + 1, (flood, seconds))
        self.assertEqual(self.page.evaluate("window.loadedAt"), loaded_at)
        self.assertEqual(self.server.paths, [])

    def test_no_step_back_shows_a_blank_window(self):
        self.start_book()
        self.click("web")  # the X focus, for the keys; the page stays
        self.assertTrue(wait_for(lambda: len(self.given()) == 1, 15))
        for how in ("F5 then Backspace", "history.back()"):
            with self.subTest(how):
                loaded_at = self.page.evaluate("window.loadedAt")
                if how.startswith("F5"):
                    self.session.xdotool("key", "F5")
                    self.assertTrue(wait_for(lambda: self.page.evaluate("window.loadedAt") not in
                                             (None, loaded_at), 15), "F5 did not reload")
                    loaded_at = self.page.evaluate("window.loadedAt")
                    self.session.xdotool("key", "BackSpace")
                else:
                    self.page.evaluate("history.back()")
                # The page comes back: a new load of the publication.
                self.assertTrue(wait_for(lambda: self.page.evaluate("window.loadedAt") not in
                                         (None, loaded_at) and
                                         self.page.evaluate("document.readyState") == "complete",
                                         15), "the book did not come back")
                self.assertTrue(self.page.evaluate("location.href").endswith("flipbook.html"))

    def test_a_killed_renderer_brings_the_page_back_where_it_was(self):
        self.start_book()
        self.page.evaluate("location.hash = '#p=4'")
        loaded_at = self.page.evaluate("window.loadedAt")
        renderers = self.renderer_pids()
        self.assertTrue(renderers, "no renderer found")
        self.page.close()
        self.page = None
        # Of a renderer killed with SIGKILL under Wine the engine reports
        # nothing (the page stays white, no renderer comes back); an abort
        # it reports as a crash.
        for pid in renderers:
            os.kill(pid, signal.SIGABRT)
        self.assertTrue(wait_for(lambda: self.loaded_again(loaded_at), 30),
                        devtools.pages(self.port))
        self.assertEqual(self.page.evaluate("location.hash"), "#p=4")
        self.assertTrue(self.page.evaluate("location.pathname").endswith("flipbook.html"))
        self.assertIsNone(self.probe.ask("wait-dialog", 100))

    def loaded_again(self, loaded_at):
        """Whether a new load of the book has completed; connects to it."""
        try:
            self.connect(lambda url: "flipbook.html" in url)
            return self.page.evaluate("window.loadedAt") not in (None, loaded_at)
        except Exception:  # the old page's target, or none yet
            return False

    def renderer_pids(self):
        """The engine's renderer processes of this session's viewer."""
        pids = []
        for name in os.listdir("/proc"):
            if not name.isdigit():
                continue
            try:
                with open("/proc/%s/cmdline" % name, "rb") as f:
                    cmdline = f.read()
                with open("/proc/%s/environ" % name, "rb") as f:
                    environ = f.read().split(b"\0")
            except OSError:
                continue
            prefix = ("WINEPREFIX=" + self.session.env["WINEPREFIX"]).encode()
            if b"--type=renderer" in cmdline and prefix in environ:
                pids.append(int(name))
        return pids


if __name__ == "__main__":
    unittest.main()
