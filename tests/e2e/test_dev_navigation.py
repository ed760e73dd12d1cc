"""The reader stays in the book, with a real engine (the development engine
behind its adapter): links that leave it go to the shell, the page stays;
no step back shows a blank window; a killed renderer brings its page back;
a web page in a frame of the book gets nothing of the book's files."""

import http.server
import json
import os
import shutil
import signal
import subprocess
import threading
import time
import unittest
import urllib.parse

import devtools
import test_dev_engine as dev
from viewerlib import BUILD, ViewerTestCase, unix_to_wine, wait_for, windows_args


class Server(http.server.ThreadingHTTPServer):
    """A loopback web server that counts what it is asked for."""

    def __init__(self, pages=None):
        self.paths = []
        self.pages = pages or {}
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                server.paths.append(self.path)
                body = server.pages.get(self.path.split("?")[0],
                                        b"<title>The web</title><p>the web")
                self.send_response(200)
                if self.path.startswith("/attachment/"):
                    # A file the browser downloads rather than shows.
                    self.send_header("Content-Type", "application/zip")
                    self.send_header("Content-Disposition", "attachment; filename=a.zip")
                else:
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


# A small grey picture.
png = dev.grey_png


IDOK = 1
SECRET = "read from the reader's disk"
DATA = "the reader's data"


@unittest.skipUnless(os.path.isfile(BUILD["adapter"]), "no development engine adapter")
class WebFrameTest(ViewerTestCase):
    """A web page in a frame of the book tries the files of the book's
    folder through local: addresses; the book's own page tries the same."""

    def start_book(self):
        self.server = Server()
        self.addCleanup(self.server.stop)
        self.web_port = self.server.server_address[1]
        self.shell_log = self.capture_shell(".pdf")
        pub = self.publication(engine="dev")
        self.folder = "local://Z" + urllib.parse.quote(pub.folder) + "/"
        with open(os.path.join(dev.PAGES, "reach.html"), encoding="utf-8") as f:
            page = (f.read().replace("WEBPORT", str(self.web_port))
                    .replace("LOCALFOLDER", self.folder))
        self.server.pages["/reach.html"] = page.encode("utf-8")
        files = {"flipbook.html": page.encode("utf-8"), "picture.png": png(3, 2),
                 "secret.js": ("window.secret = %r;" % SECRET).encode("utf-8"),
                 "data.txt": DATA.encode("utf-8"), "manual.pdf": b"%PDF-1.4\n%%EOF\n",
                 os.path.join("Chapters", "chapter1.html"): b"<p>one"}
        os.mkdir(os.path.join(pub.folder, "Chapters"))
        for name, data in files.items():
            with open(os.path.join(pub.folder, name), "wb") as f:
                f.write(data)
        self.pub = pub
        self.port = dev.free_port()
        self.run_ = self.start(pub, args=dev.ENGINE_SWITCHES +
                               ["--remote-debugging-port=%d" % self.port],
                               shell_log=self.shell_log)
        target = devtools.wait_page(self.port, lambda p: p.get("url", "").endswith("flipbook.html"))
        self.page = devtools.Page(target["webSocketDebuggerUrl"])
        self.addCleanup(self.page.close)

    def reports(self):
        """What each page told the server: {who: {key: value}}."""
        found = {}
        for path in list(self.server.paths):
            if path.startswith("/report?"):
                q = dict(urllib.parse.parse_qsl(path.split("?", 1)[1]))
                found.setdefault(q["who"], {})[q["key"]] = q["value"]
        return found

    def frames(self):
        """Every frame of the page: (id, address, parent's address)."""
        found = []

        def walk(tree, parent):
            found.append((tree["frame"]["id"], tree["frame"]["url"], parent))
            for child in tree.get("childFrames", []):
                walk(child, tree["frame"]["url"])
        walk(self.page.call("Page.getResourceTree")["frameTree"], None)
        return found

    def given(self):
        return [cmd.split('" "', 1)[1].rstrip('"') for cmd, _ in self.shell_starts(self.shell_log)]

    def test_a_web_page_inside_the_book_gets_nothing_of_the_local_files(self):
        self.start_book()
        # What each page got back: the book's, the web page's ("none": the
        # engine refused it without an event).
        want = {
            "script": ("load:" + SECRET, "error:none"),
            "picture": ("load:3", "error"),
            "missing": ("error", "error"),
            "xhr": ("load:200:" + DATA, "none"),
            "fetch": (None, "error"),  # the engine fetches only from the web
            "chapters": ("load", "none"),
        }
        reports = wait_for(lambda: (lambda r: r if all(set(want) <= set(r.get(who, {}))
                                                       for who in ("book", "web")) else None)(
            self.reports()), 30)
        self.assertTrue(reports, self.reports())
        for key, (book, web) in want.items():
            with self.subTest(key):
                if book is not None:
                    self.assertEqual(reports["book"][key], book)
                self.assertEqual(reports["web"][key], web)
        # The folder page shows in the book's frame, and in no frame of the
        # web page.
        self.page.call("Page.enable")
        frames = self.frames()
        book_url, web_url = frames[0][1], self.server_url("/reach.html")
        shown = {parent: self.page.call("Page.getResourceContent", frameId=fid,
                                        url=url)["content"]
                 for fid, url, parent in frames if url.endswith("/Chapters/")}
        self.assertEqual(set(shown), {book_url}, frames)
        self.assertIn('addRow("chapter1.html","chapter1.html",0,', shown[book_url])
        self.assertIn(web_url, [url for _, url, _ in frames])

        # Of the web page's windows no local address reaches the shell, one
        # at a time, each followed by one that does.
        self.page.call("Runtime.enable")
        web_frame = [fid for fid, url, _ in frames if url == web_url][0]
        context = [e["params"]["context"]["id"] for e in self.page.events
                   if e["method"] == "Runtime.executionContextCreated" and
                   e["params"]["context"].get("frameId") == web_frame][0]

        def in_web_page(script):
            return self.page.call("Runtime.evaluate", expression=script, contextId=context)

        pdf = self.pub.folder_wine + "\\manual.pdf"
        pdf_file = "file:///" + pdf.replace("\\", "/")
        local = [pdf, pdf_file, self.folder + "manual.pdf", self.pub.folder_wine + "\\Chapters",
                 self.folder + "Chapters/"]
        markers = []
        for i, url in enumerate(local):
            markers.append("http://example.test/after/%d" % i)
            in_web_page("window.open(%r)" % url)
            # The book's own, which goes on without a gesture.
            self.page.evaluate("window.open(%r)" % markers[-1])
            self.assertTrue(wait_for(lambda: markers[-1] in self.given(), 20), url)
        # The same document from the book's own page.
        self.page.evaluate("window.open(%r)" % pdf_file)
        self.assertTrue(wait_for(lambda: pdf in self.given(), 20), self.given())
        self.assertEqual(self.given(), markers + [pdf])

        # Nor can it send the top to a page of local:, which the engine
        # refuses it: the book stays.
        before = self.frames()
        in_web_page("top.location = %r" % (self.folder + "Chapters/"))
        self.page.evaluate("window.open('http://example.test/after/top')")
        self.assertTrue(wait_for(lambda: "http://example.test/after/top" in self.given(), 20))
        self.assertEqual(self.frames(), before)

    def server_url(self, path):
        return "http://127.0.0.1:%d%s" % (self.web_port, path)

@unittest.skipUnless(os.path.isfile(BUILD["adapter"]), "no development engine adapter")
class BorderTest(ViewerTestCase):
    """The book (border.html) beside a web page in a frame of it
    (border-web.html, from a loopback server of the test): what the web
    page tries against the book's files and the reader's window, and the
    book's own buttons, links and loads beside it."""

    def start_book(self):
        self.server = Server()
        self.addCleanup(self.server.stop)
        port = str(self.server.server_address[1])
        self.shell_log = self.capture_shell(".pdf", ".zip")
        pub = self.publication(engine="dev")
        self.pub = pub
        folder = "local://Z" + urllib.parse.quote(pub.folder) + "/"
        book_file = "file:///" + pub.folder_wine.replace("\\", "/") + "/flipbook.html"
        values = {"WEBPORT": port, "LOCALFOLDER": folder, "BOOKFILE": book_file,
                  "BOOKPATH": pub.folder_wine + "\\manual.pdf"}

        def page(name):
            with open(os.path.join(dev.PAGES, name), encoding="utf-8") as f:
                text = f.read()
            for key, value in values.items():
                text = text.replace(key, value)
            return text.encode("utf-8")
        self.server.pages["/border-web.html"] = page("border-web.html")
        files = {"flipbook.html": page("border.html"), "picture.png": png(3, 2),
                 "secret.js": ("window.secret = %r;" % SECRET).encode("utf-8"),
                 "manual.pdf": b"%PDF-1.4\n%%EOF\n", "book.zip": b"PK\5\6" + b"\0" * 18}
        for name, data in files.items():
            with open(os.path.join(pub.folder, name), "wb") as f:
                f.write(data)
        self.port = dev.free_port()
        # What the engine tells of each popup, navigation, box and load.
        self.engine_log = os.path.join(self.session.tmp, "engine.log")
        self.run_ = self.start(pub, args=dev.ENGINE_SWITCHES +
                               ["--remote-debugging-port=%d" % self.port],
                               shell_log=self.shell_log,
                               env={"DEV_ENGINE_REQUEST_LOG": unix_to_wine(self.engine_log)})
        self.window = self.probe.ask("wait-window", "TfrmMain", 30000)
        self.connect()
        self.assertTrue(wait_for(self.web_page_ready, 15), "no web page")

    def connect(self):
        """The book's page, once it has loaded."""
        if getattr(self, "page", None):
            self.page.close()
        target = devtools.wait_page(self.port, lambda p: p.get("type") == "page" and
                                    p.get("url", "").endswith("flipbook.html"))
        self.page = devtools.Page(target["webSocketDebuggerUrl"])
        self.addCleanup(self.page.close)
        self.assertTrue(wait_for(lambda: self.page.evaluate("document.readyState") == "complete",
                                 15), "the book did not load")
        self.page.call("Page.enable")
        self.page.call("Runtime.enable")

    def web_page_ready(self):
        return self.reports("web").get("ready")

    def in_web_page(self, script):
        """Runs script in the web page, which takes it from the book."""
        self.page.evaluate("document.getElementById('web').contentWindow"
                           ".postMessage({run: %r}, '*')" % script)

    def reports(self, who):
        found = {}
        for path in list(self.server.paths):
            if path.startswith("/report?"):
                q = dict(urllib.parse.parse_qsl(path.split("?", 1)[1]))
                if q["who"] == who:
                    found[q["key"]] = q["value"]
        return found

    def given(self):
        return [windows_args(cmd)[1] for cmd, _ in self.shell_starts(self.shell_log)]

    def engine_said(self, event):
        """The engine's calls of one kind, as the adapter logged them: dicts
        of their fields."""
        try:
            with open(self.engine_log, encoding="utf-8", errors="replace") as f:
                lines = f.read().splitlines()
        except FileNotFoundError:
            return []
        said = []
        for line in lines:
            words = line.split(" ")
            if len(words) >= 4 and words[3] == event:
                said.append(dict(w.split("=", 1) for w in words[4:] if "=" in w))
        return said

    def marker(self, name):
        """A popup of the book's that reaches the shell after all before it."""
        url = "http://example.test/after/" + name
        self.page.evaluate("window.open(%r)" % url)
        self.assertTrue(wait_for(lambda: url in self.given(), 20), self.given())

    def click_at(self, x, y):
        self.session.xdotool("mousemove", str(self.window["origin"][0] + int(x)),
                             str(self.window["origin"][1] + int(y)), "click", "1")

    def click(self, element_id):
        """The reader's click on an element of the book."""
        box = self.page.evaluate("(function(){var r=document.getElementById(%r)"
                                 ".getBoundingClientRect();return [r.left,r.top,r.width,r.height];"
                                 "})()" % element_id)
        self.click_at(box[0] + box[2] / 2, box[1] + box[3] / 2)

    def click_in_web_page(self, element_id):
        """The reader's click on an element of the web page."""
        frame = self.page.evaluate("(function(){var r=document.getElementById('web')"
                                   ".getBoundingClientRect();return [r.left,r.top];})()")
        self.page.evaluate("document.getElementById('web').contentWindow"
                           ".postMessage({box: %r}, '*')" % element_id)
        box = wait_for(lambda: self.reports("web").get("box-" + element_id), 15)
        box = [float(v) for v in box.split(",")]
        self.click_at(frame[0] + box[0] + box[2] / 2, frame[1] + box[1] + box[3] / 2)

    def test_the_book_reads_its_files_while_the_web_page_asks_for_the_same(self):
        self.start_book()
        self.page.evaluate("loadMany(60)")
        self.assertTrue(wait_for(lambda: "many" in self.reports("book") and
                                 "many" in self.reports("web"), 30),
                        (self.reports("book"), self.reports("web")))
        self.assertEqual(self.reports("book")["many"], "60,60")
        self.assertEqual(self.reports("web")["many"], "0")

    def test_a_data_page_the_web_page_sends_the_top_to_gets_nothing_and_keeps_nobody(self):
        self.start_book()
        for stay in (False, True):
            with self.subTest(stay=stay):
                shown = len([p for p in self.server.paths if "who=data&key=shown" in p])
                loaded_at = self.page.evaluate("window.loadedAt")
                ready = self.web_page_ready()
                self.in_web_page("goData(%s)" % ("true" if stay else "false"))
                # The book is back, a new load of it, and no box asks
                # anything of the reader.
                self.assertTrue(wait_for(lambda: self.book_back(loaded_at), 20),
                                devtools.pages(self.port))
                self.assertIsNone(self.probe.ask("wait-dialog", 1000))
                self.assertGreater(len([p for p in self.server.paths
                                        if "who=data&key=shown" in p]), shown)
                self.assertTrue(wait_for(lambda: self.web_page_ready() != ready, 15))
        self.assertNotIn(SECRET, " ".join(self.server.paths))
        self.assertFalse({v for k, v in self.reports("data").items() if k != "shown"} -
                         {"error"}, self.reports("data"))

    def book_back(self, loaded_at):
        try:
            self.connect()
            return self.page.evaluate("window.loadedAt") not in (None, loaded_at)
        except Exception:  # no page yet, or the foreign one
            return False

    def test_the_web_page_opens_nothing_on_its_own_and_none_of_the_books_files(self):
        self.start_book()
        loaded_at = self.page.evaluate("window.loadedAt")
        # 100 clicks of a link to the web in 10 s, and a form, with nobody
        # near; links to the book's manual and its source.
        self.in_web_page("clickLoop(100, 100)")
        self.assertTrue(wait_for(lambda: self.reports("web").get("loop") == "done", 30))
        for element_id in ("pdf", "drive"):
            self.in_web_page("document.getElementById(%r).click()" % element_id)
        self.marker("script")
        self.assertEqual(self.page.evaluate("window.loadedAt"), loaded_at)
        # The book's source in the top window: the book comes back.
        ready = self.web_page_ready()
        self.in_web_page("document.getElementById('source').click()")
        self.assertTrue(wait_for(lambda: self.book_back(loaded_at), 20),
                        devtools.pages(self.port))
        self.assertTrue(wait_for(lambda: self.web_page_ready() != ready, 15))
        loaded_at = self.page.evaluate("window.loadedAt")
        # The reader's own click on the web page's links: a web address
        # goes on, a path made into an address of its own does not.
        for element_id in ("drive", "web"):
            self.click_in_web_page(element_id)
        self.assertTrue(wait_for(lambda: "http://127.0.0.1:%d/clicked" %
                                 self.server.server_address[1] in self.given(), 20),
                        self.given())
        self.marker("reader")
        port = self.server.server_address[1]
        self.assertEqual(self.given(), ["http://example.test/after/script",
                                        "http://127.0.0.1:%d/clicked" % port,
                                        "http://example.test/after/reader"])
        self.assertEqual(self.page.evaluate("window.loadedAt"), loaded_at)
        self.assertFalse([p for p in self.server.paths if p.startswith(("/loop", "/form"))])

    def test_what_the_reader_clicks_in_the_book_reaches_the_shell_every_time(self):
        self.start_book()
        loaded_at = self.page.evaluate("window.loadedAt")
        port = self.server.server_address[1]
        zip_path = self.pub.folder_wine + "\\book.zip"
        pdf_path = self.pub.folder_wine + "\\manual.pdf"
        want = []
        handed_at = 0
        for i in range(3):
            for element_id, address in (("visit", "http://127.0.0.1:%d/visit" % port),
                                        ("mail", "mailto:reader@example.test"),
                                        ("zip", zip_path), ("pdf", pdf_path)):
                with self.subTest(element_id, round=i):
                    # The viewer hands on one navigation a second at most.
                    wait_for(lambda: time.monotonic() - handed_at > 1.05, 5)
                    before = len(self.given())
                    self.click(element_id)
                    want.append(address)
                    self.assertTrue(wait_for(lambda: len(self.given()) > before, 15),
                                    (element_id, self.given()))
                    handed_at = time.monotonic()
                    self.assertEqual(self.given()[before:], [address])
        self.assertEqual(self.given(), want)
        self.assertEqual(self.page.evaluate("window.loadedAt"), loaded_at)
        self.assertFalse([p for p in self.server.paths if p.startswith("/visit")])

    def blank_click(self):
        """The reader's click on a part of the book with nothing on it."""
        self.click_at(200, 700)

    def clipboard(self):
        return subprocess.run(["xclip", "-selection", "clipboard", "-o"], env=self.session.env,
                              capture_output=True, text=True, timeout=10).stdout

    def set_clipboard(self, text):
        # xclip stays to serve the selection, as the program that copied it.
        holder = subprocess.Popen(["xclip", "-selection", "clipboard", "-i", "-quiet"],
                                  stdin=subprocess.PIPE, env=self.session.env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  text=True)
        self.addCleanup(holder.kill)
        holder.stdin.write(text)
        holder.stdin.close()
        self.assertTrue(wait_for(lambda: self.clipboard() == text, 10))

    def test_a_web_page_reads_nothing_of_the_clipboard_the_books_copy_button_copies(self):
        self.start_book()
        self.set_clipboard("the reader's password")
        self.in_web_page("stealClipboard()")
        web = wait_for(lambda: (lambda r: r if "copied" in r else None)(self.reports("web")), 15)
        self.assertTrue(web, self.reports("web"))
        self.assertEqual((web["pasted"], web["copied"]), ("no:", "no"))
        self.assertEqual(self.clipboard(), "the reader's password")
        # The book's own button, on the reader's click.
        self.click("copy")
        self.assertTrue(wait_for(lambda: self.reports("book").get("copied"), 15))
        self.assertEqual(self.reports("book")["copied"], "yes")
        self.assertTrue(wait_for(lambda: self.clipboard() == "the book's quote", 10),
                        self.clipboard())

    def test_a_foreign_page_opens_nothing_and_the_book_comes_back_whatever_lies_ahead(self):
        self.start_book()
        for kind, history in (("data", False), ("data", True), ("blank", True)):
            with self.subTest(kind=kind, history=history):
                loaded_at = self.page.evaluate("window.loadedAt")
                ready = self.web_page_ready()
                shown = len([p for p in self.server.paths if "who=foreign&key=shown" in p])
                self.in_web_page("goForeign(%r, %s)" % (kind, "true" if history else "false"))
                if kind == "data":
                    # Its first script ran, before the book came back.
                    self.assertTrue(wait_for(lambda: len(
                        [p for p in self.server.paths if "who=foreign&key=shown" in p]) > shown,
                        15))
                self.assertTrue(wait_for(lambda: self.book_back(loaded_at), 20),
                                devtools.pages(self.port))
                self.assertTrue(wait_for(lambda: self.web_page_ready() != ready, 15))
                # The book stays back.
                time.sleep(1)
                self.assertTrue(self.page.evaluate("location.href").endswith("flipbook.html"))
        self.marker("foreign")
        self.assertEqual([u for u in self.given() if "from-foreign" in u or "win.ini" in u], [])

    def test_the_reader_s_clicks_in_the_book_let_no_web_page_s_navigation_through(self):
        self.start_book()
        loaded_at = self.page.evaluate("window.loadedAt")
        for how in ("location", "link", "form"):
            with self.subTest(how):
                self.in_web_page("keepLeaving(%r, 50)" % how)
                # The reader reads: clicks and a key in the book, never in
                # the web page, for three seconds.
                for _ in range(6):
                    self.blank_click()
                    self.session.xdotool("key", "Right")
                    time.sleep(0.5)
                self.in_web_page("stopLeaving()")
                self.assertTrue(wait_for(lambda: self.reports("web").get("left"), 15))
                self.server.paths = [p for p in self.server.paths if "key=left" not in p]
        self.marker("reader")
        self.assertEqual([u for u in self.given() if "/keep/" in u], [])
        self.assertEqual([p for p in self.server.paths if p.startswith("/keep/")], [])
        self.assertEqual(self.page.evaluate("window.loadedAt"), loaded_at)
        # What the engine told of them: the main frame, and the web page's
        # own address as the referrer; that is what gave them away.
        tops = [b for b in self.engine_said("on_before_browse") if "/keep/" in b.get("url", "")]
        self.assertTrue(tops)
        self.assertEqual({(b["frame"], b["referrer"].split("/")[2]) for b in tops},
                         {("main", "127.0.0.1:%d" % self.server.server_address[1])})

    def test_a_web_page_opens_no_window_and_no_download_by_itself(self):
        self.start_book()
        self.in_web_page("openMany(20)")
        self.assertTrue(wait_for(lambda: self.reports("web").get("opened"), 15))
        self.assertTrue(wait_for(lambda: len([p for p in self.server.paths
                                              if p.startswith("/attachment/")]) == 20, 20))
        self.marker("opened")
        self.assertEqual([u for u in self.given() if "/opened/" in u or "/attachment/" in u], [])
        # The engine said who opened them, and that no gesture did.
        opened = [p for p in self.engine_said("on_before_popup") if "/opened/" in p["url"]]
        self.assertTrue(opened)
        self.assertEqual({(p["frame"], p["gesture"]) for p in opened}, {("sub", "0")})

    def test_a_web_page_s_download_links_reach_nothing_of_the_reader_s(self):
        self.start_book()
        notes = os.path.join(self.session.drive_c, "users", "notes.txt")
        with open(notes, "w") as f:
            f.write("the reader's notes")
        urls = ["file:///C:/windows/", "file:///C:/users/", "file:///C:/users/notes.txt",
                "file:///C:/windows/win.ini"]
        self.in_web_page("downloadTheReaders(%s, 5, 125)" % json.dumps(urls))
        # The reader reads the book meanwhile: the input alone does not let
        # them through.
        for _ in range(6):
            self.blank_click()
            time.sleep(0.5)
        self.assertTrue(wait_for(lambda: self.reports("web").get("downloads"), 15))
        self.marker("downloads")
        self.assertEqual([u for u in self.given() if u.lower().startswith(("c:", "file:"))], [])

    def test_a_web_page_that_keeps_asking_leaves_the_reader_free(self):
        self.start_book()
        self.in_web_page("setTimeout(function () { askAgainAndAgain(50); }, 10)")
        shown = 0
        while True:
            box = self.probe.ask("wait-dialog", 3000)
            if box is None:
                break
            shown += 1
            self.assertLessEqual(shown, 3, "box %d of the web page" % shown)
            self.probe.ask("click", box["hwnd"], IDOK)
            self.assertTrue(wait_for(lambda: not self.probe.ask("exists", box["hwnd"]), 10))
        self.assertEqual(shown, 3)
        self.assertTrue(wait_for(lambda: self.reports("web").get("asked"), 15))
        # The book's own boxes stay the reader's to answer, every one.
        for _ in range(4):
            self.click("ask")
            box = self.probe.ask("wait-dialog", 10000)
            self.assertIsNotNone(box)
            self.assertEqual(self.probe.ask("dialog-text", box["hwnd"])["texts"],
                             ["the book asks"])
            self.probe.ask("click", box["hwnd"], IDOK)
            self.assertTrue(wait_for(lambda: not self.probe.ask("exists", box["hwnd"]), 10))
        # F5 while a box is up loads the book again, and the box goes.
        loaded_at = self.page.evaluate("window.loadedAt")
        self.click("ask")
        box = self.probe.ask("wait-dialog", 10000)
        self.assertIsNotNone(box)
        self.session.xdotool("key", "F5")
        self.assertTrue(wait_for(lambda: not self.probe.ask("exists", box["hwnd"]), 10))
        self.assertTrue(wait_for(lambda: self.book_back(loaded_at), 20))
        # Closing the window while a box is up ends the viewer.
        self.click("ask")
        self.assertIsNotNone(self.probe.ask("wait-dialog", 10000))
        self.assertEqual(self.close_viewer(self.run_, self.window), 0)


if __name__ == "__main__":
    unittest.main()
