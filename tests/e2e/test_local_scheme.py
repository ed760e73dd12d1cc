"""The local scheme through the real viewer: requests the test engine makes
from threads of its own, through the factory the viewer registered, against
a small folder on Wine's Z: drive; and the folder page the handler made,
loaded in headless Chromium."""

import calendar
import os
import shutil
import subprocess
import sys
import urllib.parse

from viewerlib import HERE, ViewerTestCase, unix_to_wine, wait_for

sys.path.insert(0, os.path.join(os.path.dirname(HERE), "browser"))
import check_listing  # noqa: E402

with open(check_listing.DEFAULT_TEMPLATE, "rb") as _f:
    TEMPLATE = _f.read()

# Every byte value, NUL and CR LF included, and more than one read's worth
# at the engine's usual 4096.
STORY = (bytes(range(256)) * 40)[:10000]
README = (b"read me\r\n" * 200)[:1536]

# The folder "books", in the order its page lists it: name, content (None
# for a folder), last write time in UTC, and what the row line carries for
# it in en_US with TZ=UTC: link, size, date.
BOOKS = [
    ("Images", None, (2015, 3, 7, 14, 5, 9), "Images", "0 B", "3/7/2015 2:05:09 PM"),
    ("a+b #1.vwbook", b"plus and hash\r\n", (2015, 3, 7, 14, 5, 9), "a%2Bb %231.vwbook", "15 B",
     "3/7/2015 2:05:09 PM"),
    ("README", README, (2015, 3, 7, 9, 30, 0), "README", "1.5 kB", "3/7/2015 9:30:00 AM"),
    ("secret.txt", b"hidden\r\n", (2015, 3, 7, 23, 59, 59), "secret.txt", "8 B",
     "3/7/2015 11:59:59 PM"),
    # Local midnight: the date alone.
    ("story.vwbook", STORY, (2015, 3, 8, 0, 0, 0), "story.vwbook", "9.8 kB", "3/8/2015"),
]
HIDDEN = "secret.txt"
# The ".." rows: the last write times of books' parent and of books itself.
FIXTURE_TIME, FIXTURE_DATE = (2015, 3, 1, 9, 30, 0), "3/1/2015 9:30:00 AM"
BOOKS_TIME, BOOKS_DATE = (2015, 3, 5, 12, 0, 0), "3/5/2015 12:00:00 PM"

BOOK_TYPE = "text/x-viewer-book"
STATUS_TEXT = {200: "OK", 206: "Partial Content", 404: "Not found", 416: "Range Not Satisfiable"}

# Events that mean a reference, a string or a callback went wrong somewhere.
TROUBLE = ("over-release", "call-after-release", "add-ref-after-free", "bad-free",
           "missing-slot", "leak", "timeout", "stalled", "bad-read", "command-error",
           "wrong-thread", "threads-pending")


def local_url(path):
    """The local URL of a Unix path on Wine's Z: drive."""
    return "local://Z" + urllib.parse.quote(os.path.abspath(path))


def handler_path(path):
    """The path the handler works with: the engine lower-cases the host."""
    return "z" + unix_to_wine(path)[1:]


def not_found_page(heading):
    return ('<html><head><meta http-equiv="content-type" content="text/html; charset=UTF-8"/>'
            "</head><body><h1>%s</h1><h2>not found</h2></body></html>" % heading).encode("ascii")


def folder_page(folder_path, rows):
    """Template, start line, then (name, link, isdir, size, date) rows."""
    lines = ['<script>start("%s");</script>' % folder_path.replace("\\", "\\\\")]
    lines += ['<script>addRow("%s","%s",%d,"%s","%s");</script>' % row for row in rows]
    return check_listing.build_page(TEMPLATE, lines)


def browser_url(link):
    """A link as the browser requests it: what its URL parser percent-encodes
    in a path, the link's own escapes left alone."""
    return "".join(c if " " < c < "\x7f" and c not in '"#<>?`{}' else
                   urllib.parse.quote(c, safe="") for c in link)


class LocalSchemeTest(ViewerTestCase):
    def setUp(self):
        super().setUp()
        tmp = self.session.tmp
        self.fixture = os.path.join(tmp, "fixture")
        self.books = os.path.join(self.fixture, "books")
        self.out_dir = os.path.join(tmp, "out")
        os.makedirs(os.path.join(self.books, "Images"))
        os.mkdir(self.out_dir)
        for name, content, _, _, _, _ in BOOKS:
            if content is not None:
                with open(os.path.join(self.books, name), "wb") as f:
                    f.write(content)
        # Wine's HKEY_CLASSES_ROOT does not merge the user's classes.
        self.session.reg_add(r"HKLM\Software\Classes\.vwbook", "Content Type", BOOK_TYPE)
        hidden = os.path.join(self.books, HIDDEN)
        self.session.run(["wine", "attrib", "+h", unix_to_wine(hidden)], check=True,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.assertIn("user.DOSATTRIB", os.listxattr(hidden),
                      "Wine kept no DOS attributes for the hidden file")
        # Children first: each change inside a folder moves its time.
        for name, _, when, _, _, _ in BOOKS:
            stamp = calendar.timegm(when)
            os.utime(os.path.join(self.books, name), (stamp, stamp))
        for path, when in ((self.books, BOOKS_TIME), (self.fixture, FIXTURE_TIME)):
            stamp = calendar.timegm(when)
            os.utime(path, (stamp, stamp))

        self.run = self.start(self.publication(flipbook="<p>publication</p>"))
        self.window = self.main_window()
        # Requests then come with a browser and a frame, which must come back
        # too: the main frame, once it shows the publication.
        self.assertTrue(self.run.wait_event("browser-created", 10))
        self.assertTrue(self.run.wait_event("load-url", 10, count=2))
        self.requests = 0

    def books_page(self):
        rows = [("..", "..", 1, "0 B", FIXTURE_DATE)]
        rows += [(name, link, content is None, size, date)
                 for name, content, _, link, size, date in BOOKS]
        return folder_page(handler_path(self.books) + "\\", rows)

    def cases(self):
        """(what, url, a small chunk size, status, MIME type, body) of every
        kind of answer."""
        books, book = self.books, os.path.join(self.books, "story.vwbook")
        return [
            ("a registered extension", local_url(book), 7, 200, BOOK_TYPE, STORY),
            ("no extension: HKEY_CLASSES_ROOT itself", local_url(os.path.join(books, "README")),
             1, 200, "application/octet-stream", README),
            ("%2B and %23 in the name", local_url(os.path.join(books, "a+b #1.vwbook")),
             4, 200, BOOK_TYPE, BOOKS[1][1]),
            ("a query is cut", local_url(book) + "?page=3&at=%25", 1000, 200, BOOK_TYPE, STORY),
            ("a folder", local_url(books), 100, 200, "text/html", self.books_page()),
            ("a folder with a slash, nothing but the parent in it",
             local_url(os.path.join(books, "Images")) + "/", 11, 200, "text/html",
             folder_page(handler_path(books) + "\\Images\\",
                         [("..", "..", 1, "0 B", BOOKS_DATE)])),
            ("a missing file", local_url(os.path.join(books, "missing.txt")), 1, 404,
             "text/html", not_found_page(handler_path(books) + "\\missing.txt")),
            ("a hidden file", local_url(os.path.join(books, HIDDEN)), 3, 404, "text/html",
             not_found_page(handler_path(books) + "\\" + HIDDEN)),
            ("a malformed escape", local_url(books) + "/%zz", 2, 404, "text/html",
             not_found_page("")),
        ]

    def send(self, orders):
        """Writes one request line per (url, chunk), all in one write; returns
        the files their bodies go to."""
        outs, lines = [], []
        for url, chunk in orders:
            self.requests += 1
            out = os.path.join(self.out_dir, "%d.bin" % self.requests)
            outs.append(out)
            lines.append("request %s chunk=%d out=%s" % (url, chunk, unix_to_wine(out)))
        self.run.command("\n".join(lines))
        return outs

    def results(self, outs, timeout=60):
        """The request-result events of these requests, in the same order."""
        wanted = {unix_to_wine(o) for o in outs}

        def all_ended():
            found = {e["out"]: e for e in self.run.events("request-result")
                     if e.get("out") in wanted}
            return found if len(found) == len(wanted) else None

        found = wait_for(all_ended, timeout)
        self.assertIsNotNone(found, "requests still running after %d s" % timeout)
        return [found[unix_to_wine(o)] for o in outs]

    def assert_served(self, result, out, chunk, status, mime, body):
        reads = -(-len(body) // chunk)
        want = {"status": str(status), "status_text": STATUS_TEXT[status], "mime": mime,
                "length": str(len(body)), "read": str(len(body)), "end": "length",
                # Every piece filled as far as the engine asked, and one cont
                # for the headers and one for each piece.
                "reads": str(reads), "conts": str(reads + 1),
                "handler_deleted": "1", "released": "1", "leaked": "",
                "overrun": "0", "engine_cancel": "0", "written": "1"}
        self.assertEqual({k: result.get(k) for k in want}, want)
        self.assertNotEqual(result["browser"], "0")
        with open(out, "rb") as f:
            got = f.read()
        if got == body:
            return
        if body.startswith(TEMPLATE):
            self.assertTrue(got.startswith(TEMPLATE), "the page does not begin with the template")
            self.assertEqual(got[len(TEMPLATE):].decode("latin-1").split("\r\n"),
                             body[len(TEMPLATE):].decode("latin-1").split("\r\n"))
        at = next((i for i, pair in enumerate(zip(got, body)) if pair[0] != pair[1]),
                  min(len(got), len(body)))
        self.fail("%d bytes, %d expected; first difference at %d: %r against %r"
                  % (len(got), len(body), at, got[at:at + 24], body[at:at + 24]))

    def close_and_check_references(self):
        self.assertEqual(self.close_viewer(self.run, self.window), 0)
        self.assertEqual(self.run.events("shutdown-done")[0]["leaks"], "0")
        # The engine's reference was the last: the viewer kept none of its own.
        self.assertEqual([(e["where"], e["deleted"]) for e in self.run.events("factory-released")],
                         [("shutdown", "1")])
        for name in TROUBLE:
            self.assertEqual(self.run.events(name), [], name)

    def test_every_answer_three_times_at_once_while_the_gui_thread_is_busy(self):
        # Each request has a handler, a stream and a position of its own,
        # and none may need the GUI thread: while the pump sleeps, every
        # request still has to end.
        self.run.command("busy 12000")
        self.assertTrue(self.run.wait_event("busy-begin", 10))
        orders = [(case, chunk) for case in self.cases() for chunk in (case[2], 4096, 65536)]
        outs = self.send([(case[1], chunk) for case, chunk in orders])
        results = self.results(outs)
        self.assertEqual(self.run.events("busy-end"), [],
                         "the requests ended only once the GUI thread was free again")
        for ((what, url, _, status, mime, body), chunk), out, result in zip(orders, outs, results):
            with self.subTest(what, url=url, chunk=chunk):
                self.assert_served(result, out, chunk, status, mime, body)
        self.close_and_check_references()

    def test_the_files_a_book_is_made_of_where_the_registry_has_no_type(self):
        # A prefix without their "Content Type", as a bare Wine prefix and
        # many Windows installations are; the registry's own answer still
        # wins where it has one.
        web = os.path.join(self.fixture, "web")
        os.mkdir(web)
        files = [("page.html", "text/html"), ("style.css", "text/css"),
                 ("notes.txt", "text/plain"), ("fonts.woff2", "font/woff2"),
                 ("clip.webm", "video/x-registry"), ("data.vwnone", "application/octet-stream")]
        for name, _ in files:
            extension = os.path.splitext(name)[1]
            self.session.run(["wine", "reg", "delete", r"HKLM\Software\Classes" + "\\" + extension,
                              "/v", "Content Type", "/f"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            with open(os.path.join(web, name), "wb") as f:
                f.write(name.encode("ascii"))
        self.session.reg_add(r"HKLM\Software\Classes\.webm", "Content Type", "video/x-registry")
        outs = self.send([(local_url(os.path.join(web, name)), 64) for name, _ in files])
        for (name, mime), out, result in zip(files, outs, self.results(outs)):
            with self.subTest(name):
                self.assert_served(result, out, 64, 200, mime, name.encode("ascii"))
        self.close_and_check_references()

    def test_folder_page_in_headless_chromium(self):
        if not os.access(check_listing.CHROMIUM, os.X_OK):
            self.skipTest("headless Chromium not found at %s (set CHROMIUM to another path)"
                          % check_listing.CHROMIUM)
        # Links are built from the page's own address; check_listing takes
        # them relative to it, wherever the page lies.
        page_dir = os.path.join(self.session.tmp, "page")
        os.mkdir(page_dir)
        page = os.path.join(page_dir, "index.html")
        out, = self.send([(local_url(self.books), 4096)])
        result, = self.results([out])
        self.assertEqual((result["status"], result["mime"]), ("200", "text/html"))
        shutil.copy(out, page)

        rows = [{"class": "icon up", "text": check_listing.PARENT_TEXT, "href": "..",
                 "size": "", "date": ""}]
        for name, content, _, link, size, date in BOOKS:
            folder = content is None
            rows.append({"class": "icon dir" if folder else "icon file",
                         "text": name + "/" if folder else name,
                         "href": link + "/" if folder else link,
                         "size": "" if folder else size, "date": date})
        expect = {"location": handler_path(self.books) + "\\", "rows": rows}
        diff = check_listing.check_page(page, expect)
        if diff:
            self.fail("the page in Chromium differs:\n" + "\n".join(diff))

        # The icons: a script behind the page's last line reads what the
        # style sheet gave each row's link.
        probe = os.path.join(page_dir, "probe.html")
        with open(page, "rb") as f, open(probe, "wb") as g:
            g.write(f.read() + b"<script>var a = document.querySelectorAll('#table a');"
                    b" for (var i = 0; i < a.length; i++) a[i].setAttribute('data-icon',"
                    b" getComputedStyle(a[i]).backgroundImage);</script>\r\n")
        dom = check_listing.parse_html(check_listing.dump_dom(check_listing.page_url(probe)))
        icons = {}
        for a in dom.by_id("table").elements():
            if a.tag == "a":
                icons.setdefault(a.attrs.get("class"), set()).add(a.attrs.get("data-icon"))
        self.assertEqual(sorted(icons), ["icon dir", "icon file", "icon up"])
        for kind, found in icons.items():
            self.assertEqual(len(found), 1, kind)
            self.assertTrue(next(iter(found)).startswith('url("data:image/png;base64,'), kind)
        self.assertEqual(len(set.union(*icons.values())), 3, "two kinds share an icon")

        # Each link, as the browser requests it, gets the answer of its
        # entry's own URL; the hidden file is listed but not served.
        answers = {url: answer for _, url, _, *answer in self.cases()}
        links = [(row["href"], local_url(os.path.join(self.books, name)) + "/" * (content is None))
                 for row, (name, content, *_) in zip(rows[1:], BOOKS)]
        outs = self.send([(local_url(self.books) + "/" + browser_url(href), 4096)
                          for href, _ in links])
        for (href, entry_url), out, result in zip(links, outs, self.results(outs)):
            with self.subTest(href):
                self.assert_served(result, out, 4096, *answers[entry_url])
        self.close_and_check_references()

    def test_a_page_cannot_turn_a_request_against_the_reader(self):
        secret = os.path.join(self.books, "README")
        books_url = local_url(self.books)
        script = "%3C%2Fscript%3E%3Cscript%3Edocument.title%3D1%3C%2Fscript%3E"
        orders = [
            # A path that leads back to books through a name holding markup:
            # the start line shows the markup as escapes.
            (books_url + "/x" + script + "%5C..%5C..%5C..", 4096),
            # The system would see the path cut at the NUL (written as an
            # overlong sequence too): the type is not the caller's to choose.
            (local_url(secret) + "%C0%80.html", 4096),
            (local_url(secret) + "%00.html", 4096),
            # Devices and another machine's share never reach the system.
            (books_url + "/COM1", 4096),
            (books_url + "/NUL.txt", 4096),
            (books_url + "/con%20.log", 4096),
            ("local://%5C%5Chost%5Cshare%5Cx/y", 4096),
        ]
        outs = self.send(orders)
        results = self.results(outs)
        with self.subTest("markup in the start line"):
            with open(outs[0], "rb") as f:
                page = f.read()[len(TEMPLATE):].decode("latin-1")
            start = page.split("\r\n")[0]
            self.assertEqual(results[0]["status"], "200", start)
            self.assertNotIn("</script><script>", start)
            self.assertIn("\\u003C/script\\u003E\\u003Cscript\\u003Edocument.title=1", start)
            self.assertEqual(page.count("<script>"), page.count("</script>"))
        heading = handler_path(secret)
        for out, result in zip(outs[1:3], results[1:3]):
            with self.subTest("a NUL", url=result["url"]):
                self.assert_served(result, out, 4096, 404, "text/html", not_found_page(heading))
        for result in results[3:]:
            with self.subTest("a device or a share", url=result["url"]):
                self.assertEqual((result["status"], result["mime"], result["end"]),
                                 ("404", "text/html", "length"))
        self.close_and_check_references()

    def test_only_the_publications_frames_are_served(self):
        # The frames a request comes from, as the engine names them: the
        # frame that asks first, then each parent up to the main frame.
        pub = "frame=1,file%3A%2F%2F%2FZ%3A%2Fpub%2Fflipbook.html"
        web = "frame=7,http%3A%2F%2F127.0.0.1%3A8000%2Fweb.html"
        story = os.path.join(self.books, "story.vwbook")
        missing = os.path.join(self.books, "missing.vwbook")
        frames = [
            ("the main frame", "", True),
            ("a chapter frame", "frame=2,about%3Ablank " + pub, True),
            ("a web page", web + " " + pub, False),
            ("what a web page writes", "frame=8, " + web + " " + pub, False),
            ("a frame whose parent is unknown", "frame=2,about%3Ablank orphan=1", False),
            ("no frame", "frame=none", False),
        ]
        lines, outs = [], []
        for what, options, _ in frames:
            for path in (story, missing):
                self.requests += 1
                out = os.path.join(self.out_dir, "%d.bin" % self.requests)
                outs.append(out)
                lines.append("request %s out=%s %s" % (local_url(path), unix_to_wine(out), options))
        self.run.command("\n".join(lines))
        results = self.results(outs)
        gone = not_found_page(handler_path(missing))
        for i, (what, _, served) in enumerate(frames):
            with self.subTest(what):
                self.assertEqual(results[2 * i]["released"], "1", results[2 * i]["leaked"])
                if served:
                    self.assert_served(results[2 * i], outs[2 * i], 4096, 200, BOOK_TYPE, STORY)
                else:
                    # Nothing to tell an existing file from a missing one.
                    self.assert_served(results[2 * i], outs[2 * i], 4096, 404, "text/html",
                                       not_found_page(handler_path(story)))
                self.assert_served(results[2 * i + 1], outs[2 * i + 1], 4096, 404, "text/html",
                                   gone)
        self.close_and_check_references()

    def test_a_thousand_requests_from_eight_threads(self):
        orders = []
        expected = []
        cases = self.cases()
        for i in range(1000):
            what, url, _, status, mime, body = cases[i % len(cases)]
            out = os.path.join(self.out_dir, "load-%d.bin" % i)
            orders.append("%s chunk=%d out=%s" % (url, 4096 if i % 2 else 65536, unix_to_wine(out)))
            expected.append((out, 4096 if i % 2 else 65536, status, mime, body))
        orders_file = os.path.join(self.session.tmp, "orders.txt")
        with open(orders_file, "w", encoding="utf-8") as f:
            f.write("\n".join(orders) + "\n")
        # Once every kind of request has run, what the system opens once per
        # process (the registry's root key and the like) is open already.
        self.results(self.send([(case[1], 4096) for case in cases]))
        self.run.command("handles")
        before = self.run.wait_event("handles", 10)[0]
        self.run.command("requests 8 " + unix_to_wine(orders_file))
        self.assertTrue(self.run.wait_event("requests-done", 300))
        self.assertEqual(self.run.events("requests-done")[0]["complete"], "1")
        results = {e["out"]: e for e in self.run.events("request-result")}
        for out, chunk, status, mime, body in expected:
            with self.subTest(out):
                self.assert_served(results[unix_to_wine(out)], out, chunk, status, mime, body)
        self.run.command("handles")
        after = self.run.wait_event("handles", 10, count=2)[1]
        # The runtime makes one event, once per process, when two threads
        # first meet at one of its own locks (on i686 the unwinder's, as two
        # threads throw at the same moment: a malformed escape ends in one);
        # whether that happens in this batch is chance. Eight more batches
        # of a thousand leave the count where one leaves it. Every other
        # handle, and any per-request leak (each kind of request runs dozens
        # of times), counts.
        made_once = 1 if int(after["events"]) == int(before["events"]) + 1 else 0
        self.assertEqual(int(after["count"]) - made_once, int(before["count"]),
                         "handles left behind, by type: %s before, %s after"
                         % (before.get("types"), after.get("types")))
        self.close_and_check_references()

    def test_files_that_change_or_cannot_be_read_and_folders_out_of_reach(self):
        locked = os.path.join(self.books, "locked.vwbook")
        doomed = os.path.join(self.books, "doomed.vwbook")
        for path in (locked, doomed):
            with open(path, "wb") as f:
                f.write(b"x" * 100)
        # Held without shared reading by another program; found by the
        # search but deleted before it can be opened.
        self.assertTrue(self.probe.ask("lock", unix_to_wine(locked)))
        self.assertTrue(self.probe.ask("doom", unix_to_wine(doomed)))
        # Deeper than MAX_PATH.
        deep = self.books
        while len(unix_to_wine(deep)) < 300:
            deep = os.path.join(deep, "d" * 40)
        os.makedirs(deep)
        with open(os.path.join(deep, "far.vwbook"), "wb") as f:
            f.write(b"far")
        # A folder of 100,000 entries.
        big = os.path.join(self.session.tmp, "big")
        os.mkdir(big)
        for i in range(100000):
            open(os.path.join(big, "f%06d.txt" % i), "w").close()
        outs = self.send([(local_url(locked), 4096), (local_url(doomed), 4096),
                          (local_url(os.path.join(deep, "far.vwbook")), 4096),
                          (local_url(big), 65536)])
        results = self.results(outs, timeout=300)
        for result in results[:2]:
            self.assertEqual((result["status"], result["status_text"], result["end"]),
                             ("500", "Internal Server Error", "length"))
        # The system may take the long path or refuse it: either way an answer.
        self.assertIn(results[2]["status"], ("200", "404"))
        self.assertEqual(results[2]["end"], "length")
        listing = results[3]
        self.assertEqual((listing["status"], listing["end"]), ("200", "length"))
        self.assertEqual(listing["read"], listing["length"])
        with open(outs[3], "rb") as f:
            self.assertEqual(f.read().count(b"<script>addRow("), 100001)  # and the parent row
        self.probe.ask("unlock", unix_to_wine(locked))
        self.probe.ask("unlock", unix_to_wine(doomed))
        self.close_and_check_references()

    def test_ranges_of_a_file(self):
        # As the media player asks: one range of bytes, answered as one.
        book = local_url(os.path.join(self.books, "story.vwbook"))
        size = len(STORY)
        cases = [
            ("bytes=0-0", 206, STORY[:1], "Content-Range: bytes 0-0/%d" % size),
            ("bytes=9990-", 206, STORY[9990:], "Content-Range: bytes 9990-9999/%d" % size),
            ("bytes=-5", 206, STORY[-5:], "Content-Range: bytes 9995-9999/%d" % size),
            ("bytes=4000-4999", 206, STORY[4000:5000], "Content-Range: bytes 4000-4999/%d" % size),
            ("bytes=%d-" % size, 416, b"", "Content-Range: bytes */%d" % size),
            ("bytes=0-1,3-4", 200, STORY, None),
            (None, 200, STORY, None),
        ]
        outs, lines = [], []
        for i, (value, _, _, _) in enumerate(cases):
            out = os.path.join(self.out_dir, "range-%d.bin" % i)
            outs.append(out)
            header = " header=Range:" + urllib.parse.quote(value, safe="") if value else ""
            lines.append("request %s chunk=4096 out=%s%s" % (book, unix_to_wine(out), header))
        self.run.command("\n".join(lines))
        for (value, status, body, content_range), out, result in zip(cases, outs,
                                                                    self.results(outs)):
            with self.subTest(value):
                headers = ([content_range] if content_range else []) + \
                    (["Accept-Ranges: bytes"] if value else []) + ["Cache-Control: no-store"]
                self.assertEqual((result["status"], result["status_text"], result["headers"]),
                                 (str(status), STATUS_TEXT[status], "\n".join(headers)))
                self.assertEqual((result["length"], result["read"], result["end"]),
                                 (str(len(body)), str(len(body)), "length"))
                with open(out, "rb") as f:
                    self.assertEqual(f.read(), body)
        self.close_and_check_references()

