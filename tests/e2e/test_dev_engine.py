"""The viewer with a real engine (the development engine behind its adapter):
what the reader sees and what the keys do, read from the screen, from the
window's style and placement, and from the page itself through the engine's
remote debugging port."""

import os
import shutil
import socket
import struct
import subprocess
import sys
import time
import unittest
import zipfile
import zlib

import devtools
from viewerlib import (ARCH, BUILD, WS_CAPTION, WS_THICKFRAME, ViewerTestCase, wait_for,
                       windows_args, winenv)

PAGES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pages")
CREAM = (250, 244, 222)
PAGE_BLUE = (0x2A, 0x6F, 0xDB)
# The engine paints only without the GPU under Wine.
ENGINE_SWITCHES = ["--disable-gpu", "--disable-gpu-compositing"]


def grey_png(width, height):
    """A plain grey PNG picture of a page."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    rows = b"".join(b"\0" + b"\xd0" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def close_to(a, b, tolerance=6):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


@unittest.skipUnless(os.path.isfile(BUILD["adapter"]), "no development engine adapter")
class DevEngineTest(ViewerTestCase):
    def start_publication(self, title=b"Seasons of the Lane\r\nsecond line\r\n",
                          entry="keys.html", shell_log=None):
        pub = self.publication(engine="dev", title=title)
        for name in (entry, "second.html"):
            with open(os.path.join(PAGES, name), "rb") as f:
                data = f.read()
            target = "flipbook.html" if name == entry else name
            with open(os.path.join(pub.folder, target), "wb") as f:
                f.write(data)
        self.port = free_port()
        self.run_ = self.start(pub, args=ENGINE_SWITCHES +
                               ["--remote-debugging-port=%d" % self.port], shell_log=shell_log)
        target = devtools.wait_page(self.port, lambda p: p.get("url", "").endswith("flipbook.html"))
        self.page = devtools.Page(target["webSocketDebuggerUrl"])
        self.addCleanup(self.page.close)
        # The target is named after the publication as soon as its load
        # begins, while about:blank is still the document.
        self.assertTrue(wait_for(lambda: self.page.evaluate(
            "/flipbook\\.html$/.test(location.pathname) && document.readyState === 'complete'"),
            15), "the publication did not load")
        return pub

    def start_sample(self):
        """Starts the sample publication; its page, once it shows page 1 at rest."""
        pub = self.publication(engine="dev")
        shutil.copytree(BUILD["sample"], pub.folder, dirs_exist_ok=True)
        self.port = free_port()
        self.start(pub, args=ENGINE_SWITCHES + ["--remote-debugging-port=%d" % self.port])
        target = devtools.wait_page(self.port, lambda p: p.get("url", "").endswith("flipbook.html"))
        page = devtools.Page(target["webSocketDebuggerUrl"])
        self.addCleanup(page.close)
        self.assertTrue(wait_for(lambda: page.evaluate(
            "window.flipbook && flipbook.page() === 1 && !flipbook.busy()"), 15))
        return page

    def test_a_runtime_that_is_not_whole_is_named_and_what_is_optional_is_not(self):
        # (left out, what the box names: None when the book starts and shows)
        cases = [("icudtl.dat", "icudtl.dat"), ("cef.pak", "cef.pak"),
                 ("cef_100_percent.pak", "cef_100_percent.pak"),
                 ("locales", "locales\\en-US.pak"),
                 ("devtools_resources.pak", None), ("snapshot_blob.bin", None)]
        other = os.environ.get("OTHER_ARCH_VIEWER_EXE", "")
        if os.path.isfile(other):
            cases.append(("the viewer for 32-bit Windows", "libcef.dll"))
        for left_out, named in cases:
            with self.subTest(left_out):
                pub = self.publication(name=left_out.replace(" ", "-"), engine="dev",
                                       flipbook="<title>Whole</title><p>x</p>",
                                       without=() if " " in left_out else (left_out,))
                if " " in left_out:
                    shutil.copy(other, pub.exe)
                run = self.start(pub, args=ENGINE_SWITCHES)
                if named is None:
                    window = self.main_window()
                    self.assertTrue(wait_for(lambda: self.probe.ask(
                        "info", window["hwnd"])["caption"] == "Whole", 20))
                    self.assertEqual(self.close_viewer(run, window), 0)
                    continue
                box = self.probe.ask("wait-dialog", 30000)
                self.assertIsNotNone(box, "no error box")
                text = "\n".join(self.probe.ask("dialog-text", box["hwnd"])["texts"])
                self.assertIsNone(self.probe.ask("wait-window", "TfrmMain", 0))
                self.probe.ask("click", box["hwnd"], 1)  # IDOK
                self.assertEqual(run.wait(30), 1)
                if named == "libcef.dll":
                    self.assertIn('The browser engine "%s\\libcef.dll" is built for 64-bit '
                                  "Windows, and this viewer for 32-bit Windows.\r"
                                  % pub.folder_wine, text)
                    self.assertIn('Copy the CEF 3 branch 2623 runtime for 32-bit Windows into '
                                  '"%s".' % pub.folder_wine, text)
                else:
                    self.assertIn('The file "%s" of the browser engine is not in the folder '
                                  '"%s".\r' % (named, pub.folder_wine), text)
                    self.assertIn("Copy it from the CEF 3 branch 2623 runtime for 64-bit "
                                  "Windows into that folder.", text)

    def screen(self):
        path = os.path.join(self.session.tmp, "screen.rgb")
        subprocess.check_call(["import", "-display", self.session.env["DISPLAY"], "-window",
                               "root", "-depth", "8", "rgb:" + path])
        with open(path, "rb") as f:
            data = f.read()
        width = 1280
        return lambda x, y: tuple(data[(y * width + x) * 3:(y * width + x) * 3 + 3])

    def click_page(self, window):
        clicks = self.page.evaluate("window.clicks")
        self.click_centre(window)
        self.assertTrue(wait_for(lambda: self.page.evaluate("window.clicks") > clicks, 10),
                        "the page got no click")

    def keys(self, *names):
        # Each key of a press ends in a key-up at the page, also when its
        # key-down went to an action.
        for name in names:
            ups = len([k for k in self.page.evaluate("keylog") if k.startswith("up:")])
            self.session.xdotool("key", name)
            want = ups + len(name.split("+"))
            self.assertTrue(wait_for(lambda: len([k for k in self.page.evaluate("keylog")
                                                  if k.startswith("up:")]) >= want, 10),
                            "no key-up for " + name)

    def test_opens_the_publication_maximized_with_its_title_and_hint(self):
        self.start_publication()
        window = self.main_window()
        self.assertTrue(window["zoomed"])
        self.assertEqual(window["caption"], "Seasons of the Lane")
        self.assertEqual(window["style"] & (WS_CAPTION | WS_THICKFRAME), WS_CAPTION | WS_THICKFRAME)

        # The page fills the client area; the cream hint stands at its top left.
        ox, oy = window["origin"]
        cw, ch = window["client"][2], window["client"][3]
        pixel = wait_for(lambda: (lambda p: close_to(p(ox + cw // 2, oy + ch // 2), PAGE_BLUE)
                                  and p)(self.screen()), 10)
        self.assertTrue(pixel, "the page is not painted")
        self.assertTrue(close_to(pixel(ox + cw - 5, oy + ch - 5), PAGE_BLUE))
        self.assertTrue(close_to(pixel(ox + 15 + 350, oy + 15 + 12), CREAM),
                        pixel(ox + 15 + 350, oy + 15 + 12))
        self.session.screenshot(os.path.join(self.session.tmp, "..", "dev-engine-start.png"))

        # About six seconds after the window was shown, the hint is gone.
        gone = wait_for(lambda: close_to(self.screen()(ox + 15 + 350, oy + 15 + 12), PAGE_BLUE), 10)
        self.assertTrue(gone, "the hint is still shown")

    def test_keys_act_with_the_focus_in_the_page_and_never_reach_it(self):
        self.start_publication()
        window = self.main_window()
        # The page has the keyboard focus from the start, without a click.
        inside = {w["hwnd"] for w in self.probe.ask("tree", window["hwnd"])
                  if w["class"].startswith("Chrome_")}
        self.assertTrue(wait_for(lambda: self.probe.ask("focused")["focus"] in inside, 10),
                        self.probe.ask("focused"))
        # The click gives the X display's focus to the window, which the
        # key events need.
        self.click_page(window)
        self.keys("a")
        self.assertTrue(wait_for(lambda: "down:65" in self.page.evaluate("keylog"), 5),
                        "keys do not reach the page")

        # F11: full screen, borderless over the whole monitor.
        self.keys("F11")
        full = self.probe.ask("info", window["hwnd"])
        self.assertEqual(full["style"] & (WS_CAPTION | WS_THICKFRAME), 0)
        self.assertEqual(full["rect"], full["monitor"])
        self.assertTrue(full["zoomed"])
        # Modified keys are no shortcuts; the page gets them.
        self.keys("shift+F11", "shift+Escape")
        self.assertEqual(self.probe.ask("info", window["hwnd"])["style"], full["style"])
        # Esc: back to the maximized window with its border, where it was.
        self.keys("Escape")
        back = self.probe.ask("info", window["hwnd"])
        self.assertEqual(back["style"], window["style"])
        self.assertEqual(back["rect"], window["rect"])
        self.assertTrue(back["zoomed"])

        log = self.page.evaluate("keylog")
        downs = [k for k in log if k.startswith("down:")]
        self.assertNotIn("down:122", downs)  # F11
        self.assertNotIn("down:27", downs)   # Esc
        self.assertIn("down:122+shift", downs)
        self.assertIn("down:27+shift", downs)
        # The page survived the border changes.
        self.assertIn("down:65", downs)

        # F5 loads the publication anew, also after the reader went elsewhere.
        self.page.evaluate("location.href = 'second.html'")
        self.assertTrue(wait_for(lambda: self.page.evaluate("location.pathname").endswith(
            "second.html"), 10))
        self.session.xdotool("mousemove", str(window["origin"][0] + window["client"][2] // 2),
                             str(window["origin"][1] + window["client"][3] // 2), "click", "1")
        # F5 leaves the page: its effect is the new load.
        self.session.xdotool("key", "F5")
        self.assertTrue(wait_for(lambda: (self.page.evaluate("location.pathname") or "").endswith(
            "flipbook.html") and self.page.evaluate("document.readyState") == "complete", 10))
        loaded_at = self.page.evaluate("window.loadedAt")
        self.session.xdotool("key", "F5")
        self.assertTrue(wait_for(lambda: self.page.evaluate("window.loadedAt") not in
                                 (None, loaded_at), 10), "F5 did not load the page again")
        # What the page received before it was loaded again: not the F5.
        self.assertNotIn("down:116", self.page.evaluate("window.previousLog"))

    def test_esc_closes_the_page_s_alert_and_leaves_the_window(self):
        self.start_publication()
        window = self.main_window()
        self.page.evaluate("setTimeout(function () { alert('hello'); window.alerted = 1; }, 100)")
        box = self.probe.ask("wait-dialog", 15000)
        self.assertIsNotNone(box, "no alert box")
        self.probe.ask("focus", box["hwnd"])
        self.session.xdotool("key", "Escape")
        self.assertTrue(wait_for(lambda: not self.probe.ask("exists", box["hwnd"]), 10),
                        "Esc did not close the alert")
        self.assertTrue(wait_for(lambda: self.page.evaluate("window.alerted") == 1, 10))
        after = self.probe.ask("info", window["hwnd"])
        self.assertEqual((after["style"], after["rect"]), (window["style"], window["rect"]))

    def test_popups_go_to_the_shell_and_the_page_stays(self):
        log = self.capture_shell()
        pub = self.start_publication(entry="popups.html", shell_log=log)
        window = self.main_window()
        loaded_at = self.page.evaluate("window.loadedAt")
        # A link with a target of its own, clicked.
        box = self.page.evaluate("(function(){var r=document.getElementById('link')"
                                 ".getBoundingClientRect();return [r.left,r.top,r.width,r.height];})()")
        x = window["origin"][0] + int(box[0] + box[2] / 2)
        y = window["origin"][1] + int(box[1] + box[3] / 2)
        self.session.xdotool("mousemove", str(x), str(y), "click", "1")
        # A window a script opens with no click behind it.
        self.page.evaluate("openLater('https://example.test/timer', 200)")
        starts = wait_for(lambda: len(self.shell_starts(log)) >= 2 and self.shell_starts(log), 15)
        self.assertTrue(starts, self.shell_starts(log))
        urls = sorted(cmd.split('" "')[-1].rstrip('"') for cmd, _ in starts)
        self.assertEqual(urls, ["http://example.test/linked?from=link",
                                "https://example.test/timer"])
        folder = "Z:" + os.path.abspath(pub.folder).replace("/", "\\")
        self.assertEqual({cwd for _, cwd in starts}, {folder})
        # No second window, and the publication is where it was.
        self.assertEqual(self.page.evaluate("window.loadedAt"), loaded_at)
        self.assertEqual([p for p in devtools.pages(self.port) if p.get("type") == "page"][0]["url"],
                         self.page.evaluate("location.href"))
        self.assertEqual(len([p for p in devtools.pages(self.port) if p.get("type") == "page"]), 1)

    def test_a_folder_named_with_hash_and_percent_shows_its_publication(self):
        pub = self.publication(name="Books #1 at 100%", engine="dev",
                               flipbook="<title>Hash and percent</title><p>x</p>")
        self.port = free_port()
        self.start(pub, args=ENGINE_SWITCHES + ["--remote-debugging-port=%d" % self.port])
        target = devtools.wait_page(self.port, lambda p: p.get("url", "").endswith("flipbook.html"))
        page = devtools.Page(target["webSocketDebuggerUrl"])
        self.addCleanup(page.close)
        self.assertTrue(wait_for(lambda: page.evaluate("document.title") == "Hash and percent", 15),
                        target["url"])

    def test_a_hostile_page_starts_nothing_and_injects_nothing(self):
        types = [".appref-ms", ".application", ".jnlp", ".settingcontent-ms", ".pyw", ".xbap",
                 ".diagcab", ".appinstaller", ".website", ".wsc", ".gadget", ".msix", ".psc1",
                 ".library-ms"]
        log = self.capture_shell(".epub", *types)
        pub = self.start_publication(entry="popups.html", shell_log=log)
        for t in types:
            with open(os.path.join(pub.folder, "a" + t), "w") as f:
                f.write("would start code")
        with open(os.path.join(pub.folder, "notes.epub"), "w") as f:
            f.write("a document")
        folder = self.page.evaluate("location.href.replace(/[^/]*$/, '')")
        hostile = [folder + "a" + t for t in types] + [
            folder + "a.exe%00.pdf", 'http://example.test/#a" --evil-flag "b',
            "http://example.test/" + "a" * 5000]
        # One at a time, each followed by a marker that says its message was
        # handled (or that it was replaced by the marker before: the window
        # opens the address stored last, harmless either way).
        for i, url in enumerate(hostile):
            marker = "http://example.test/after/%d" % i
            self.page.evaluate("window.open(%r); window.open(%r)" % (url, marker))
            self.assertTrue(wait_for(lambda: any(windows_args(c)[1:] == [marker]
                                                 for c, _ in self.shell_starts(log)), 20), url)
        # A document still reaches its program.
        self.page.evaluate("window.open(%r)" % (folder + "notes.epub"))
        self.assertTrue(wait_for(lambda: any(c.endswith('notes.epub"')
                                             for c, _ in self.shell_starts(log)), 20),
                        self.shell_starts(log)[-3:])
        args = [windows_args(c)[1:] for c, _ in self.shell_starts(log)]
        others = [a for a in args if not a[0].startswith("http://example.test/after/")]
        self.assertEqual([a for a in others if "evil" not in a[0]],
                         [[pub.folder_wine + "\\notes.epub"]])
        # The address with quotes and spaces, where it got through, came as
        # one argument.
        self.assertLessEqual({tuple(a) for a in others if "evil" in a[0]},
                             {("http://example.test/#a%22%20--evil-flag%20%22b",)})
        self.assertEqual(len([p for p in devtools.pages(self.port) if p.get("type") == "page"]), 1)

    def test_pages_read_local_files_and_folders(self):
        pub = self.start_publication(entry="local.html")
        with open(os.path.join(pub.folder, "data.vwtext"), "wb") as f:
            f.write(b"local bytes \xc3\xa9\r\n" * 1000)
        self.session.reg_add(r"HKLM\Software\Classes\.vwtext", "Content Type", "text/x-viewer-test")
        folder = self.page.evaluate("folderUrl()")
        self.assertTrue(folder and folder.startswith("local://Z/"), folder)
        self.page.evaluate("fetchLocal('file', %r); fetchLocal('folder', %r);"
                           "fetchLocal('missing', %r)" % (folder + "data.vwtext?v=2", folder,
                                                          folder + "missing.txt"))
        results = wait_for(lambda: (lambda r: r if len(r or {}) == 3 else None)(
            self.page.evaluate("results")), 15)
        self.assertTrue(results, self.page.evaluate("results"))
        f = results["file"]
        self.assertEqual((f["status"], f["statusText"], f["type"]),
                         (200, "OK", "text/x-viewer-test"))
        self.assertEqual(f["body"], "local bytes \u00e9\r\n" * 1000)
        d = results["folder"]
        self.assertEqual((d["status"], d["type"]), (200, "text/html"))
        self.assertIn('addRow("data.vwtext","data.vwtext",0,', d["body"])
        self.assertIn('addRow("..","..",1,', d["body"])
        m = results["missing"]
        self.assertEqual((m["status"], m["statusText"], m["type"]), (404, "Not found", "text/html"))
        self.assertIn("missing.txt</h1><h2>not found</h2>", m["body"])
        # A range, as the media player asks for it.
        self.page.evaluate("fetchLocal('range', %r, 'bytes=100-199'); "
                           "fetchLocal('past', %r, 'bytes=99999-')" % (folder + "data.vwtext",
                                                                        folder + "data.vwtext"))
        ranged = wait_for(lambda: (lambda r: r if len(r or {}) == 5 else None)(
            self.page.evaluate("results")), 15)
        self.assertTrue(ranged, self.page.evaluate("results"))
        r = ranged["range"]
        whole = ("local bytes \u00e9\r\n" * 1000).encode("utf-8")
        self.assertEqual((r["status"], r["statusText"], r["contentRange"], r["acceptRanges"]),
                         (206, "Partial Content", "bytes 100-199/%d" % len(whole), "bytes"))
        self.assertEqual(r["body"].encode("utf-8"), whole[100:200])
        p = ranged["past"]
        self.assertEqual((p["status"], p["contentRange"]), (416, "bytes */%d" % len(whole)))
        # Without a range the answer carries no header of ours.
        self.assertIsNone(f.get("contentRange"))
        self.assertIsNone(f.get("acceptRanges"))

    def test_a_publishers_folder_made_from_the_package_and_its_note(self):
        # The zip as `make package` writes it, unpacked; the contents of its
        # one folder copied beside flipbook.html, as the note says; then the
        # engine's files (the development engine's folder holds those of
        # the distribution's Release and Resources folders, locales\ as a
        # folder).
        sys.path.insert(0, os.path.join(winenv.ROOT, "scripts"))
        import package
        made = os.path.join(self.session.tmp, "made")
        archive = package.package(ARCH, "0.0.0", out=made, exe=BUILD["viewer"])
        unpacked = os.path.join(self.session.tmp, "unpacked")
        with zipfile.ZipFile(archive) as z:
            z.extractall(unpacked)
        [folder] = os.listdir(unpacked)
        note = open(os.path.join(unpacked, folder, "README-PUBLISHER.txt"), "rb").read()
        self.assertIn(b"Copy the contents of that folder", note)
        pub = self.publication(engine="dev", flipbook="<title>Made</title><p>made</p>")
        os.remove(pub.exe)
        for name in os.listdir(os.path.join(unpacked, folder)):
            if name != "README-PUBLISHER.txt":
                shutil.copy(os.path.join(unpacked, folder, name), pub.folder)
        self.run_ = self.start(pub, args=ENGINE_SWITCHES)
        window = self.main_window()
        self.assertEqual(window["caption"], "Your Publication Title")
        self.assertTrue(window["zoomed"])
        self.assertEqual(self.close_viewer(self.run_, window), 0)

    def test_the_reader_finds_a_word_in_the_pages(self):
        self.start_publication(entry="text-pages.html")
        window = self.main_window()
        self.click_page(window)
        self.session.xdotool("key", "ctrl+f")
        bar = self.probe.ask("wait-window", "TFindBar", 10000)
        self.assertIsNotNone(bar, "no find bar")
        self.session.xdotool("type", "lane")

        def status():
            texts = self.probe.ask("dialog-text", bar["hwnd"])["texts"]
            return texts[0] if texts else ""
        self.assertTrue(wait_for(lambda: status().endswith(" of 3"), 10), status())
        time.sleep(0.5)  # the engine's last word on the typed text
        first = int(status().split()[0])
        self.shots("find-bar.png")
        # Enter moves to the next match, round the end.
        for step in (1, 2, 3):
            self.session.xdotool("key", "Return")
            want = "%d of 3" % ((first - 1 + step) % 3 + 1)
            self.assertTrue(wait_for(lambda: status() == want, 10), (status(), want))
        self.session.xdotool("key", "Escape")
        self.assertTrue(wait_for(lambda: not self.probe.ask("info", bar["hwnd"])["visible"], 10))

    def test_the_words_of_a_text_layer_select_and_copy(self):
        pub = self.start_publication(entry="text-layer.html")
        with open(os.path.join(pub.folder, "page.png"), "wb") as f:
            f.write(grey_png(600, 400))
        window = self.main_window()
        first, last = self.page.evaluate("wordBox('w1')"), self.page.evaluate("wordBox('w3')")
        # The point over a word is the word, not the picture beneath.
        self.assertEqual(self.page.evaluate(
            "document.elementFromPoint(%d, %d).id" % (first[0] + first[2] / 2,
                                                      first[1] + first[3] / 2)), "w1")
        x0, y = window["origin"][0] + int(first[0]) + 2, window["origin"][1] + int(first[1] +
                                                                                  first[3] / 2)
        x1 = window["origin"][0] + int(last[0] + last[2]) - 2
        self.drag((x0, y), (x1, y))
        self.assertTrue(wait_for(lambda: self.page.evaluate("String(getSelection())"), 10))
        self.session.xdotool("key", "ctrl+c")
        copied = wait_for(lambda: (lambda t: t.strip() and t)(subprocess.run(
            ["xclip", "-selection", "clipboard", "-o"], env=self.session.env,
            capture_output=True, text=True, timeout=10).stdout), 10)
        self.assertEqual((copied or "").strip(), "quiet lane runs")

    def test_a_print_with_no_printer_says_so(self):
        # No scheduler runs for the prefix: the system knows no printer, and
        # the engine alone would show nothing at all.
        self.start_publication(entry="text-pages.html")
        window = self.main_window()
        self.page.evaluate("setTimeout(function () { window.print(); }, 10)")
        box = self.probe.ask("wait-dialog", 10000)
        self.assertIsNotNone(box, "no box")
        text = self.probe.ask("dialog-text", box["hwnd"])
        self.assertEqual((text["caption"], text["texts"]),
                         (window["caption"],
                          ["No printer is installed. Add a printer in Windows, then print again."]))
        self.probe.ask("click", box["hwnd"], 1)
        self.assertTrue(wait_for(lambda: not self.probe.ask("exists", box["hwnd"]), 10))
        self.assertEqual(self.page.evaluate("document.title"), "Text pages")

    def test_a_folder_page_s_links_open_in_its_frame(self):
        # A prefix without a "Content Type" for them, as a bare Wine prefix
        # is: the viewer's own types let them show where they are opened.
        for extension in (".txt", ".css", ".html"):
            self.session.run(["wine", "reg", "delete", r"HKLM\Software\Classes" + "\\" + extension,
                              "/v", "Content Type", "/f"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        log = self.capture_shell(".txt", ".css")
        pub = self.start_publication(entry="local.html", shell_log=log)
        os.mkdir(os.path.join(pub.folder, "Chapters"))
        for name, text in (("notes.txt", "the chapter's notes"), ("style.css", "p { color: red }")):
            with open(os.path.join(pub.folder, "Chapters", name), "w") as f:
                f.write(text)
        folder = self.page.evaluate("folderUrl()") + "Chapters/"
        self.page.evaluate("var f = document.createElement('iframe'); f.id = 'chapters';"
                           "f.style.cssText = 'position:fixed;left:0;top:0;width:600px;"
                           "height:400px;border:0;background:#fff'; f.src = %r;"
                           "document.body.appendChild(f)" % folder)
        window = self.main_window()
        for name, text in (("notes.txt", "the chapter's notes"), ("style.css", "p { color: red }")):
            with self.subTest(name):
                self.page.evaluate("document.getElementById('chapters').src = %r" % folder)
                box = wait_for(lambda: self.page.evaluate(
                    "(function(){var d=document.getElementById('chapters').contentDocument;"
                    "var a=d && d.readyState==='complete' && d.querySelector('a[href$=\"%s\"]');"
                    "if(!a)return null;var r=a.getBoundingClientRect();"
                    "return [r.left+r.width/2,r.top+r.height/2];})()" % name), 15)
                self.assertTrue(box, "no link to %s in the folder page" % name)
                self.session.xdotool("mousemove", str(window["origin"][0] + int(box[0])),
                                     str(window["origin"][1] + int(box[1])), "click", "1")
                shown = wait_for(lambda: self.page.evaluate(
                    "(function(){var d=document.getElementById('chapters').contentDocument;"
                    "return d && /%s$/.test(d.location.href) && d.readyState==='complete' &&"
                    " d.body.textContent;})()" % name.replace(".", "\\.")), 15)
                self.assertEqual(shown, text)
        self.page.evaluate("window.open('http://example.test/after/chapters')")
        self.assertTrue(wait_for(lambda: self.shell_starts(log), 15))
        self.assertEqual([windows_args(c)[1:] for c, _ in self.shell_starts(log)],
                         [["http://example.test/after/chapters"]])

    def temp_files(self):
        """Every file in the prefix's temporary folders, by path."""
        found = set()
        for top in (os.path.join(self.session.drive_c, "users"),
                    os.path.join(self.session.drive_c, "windows", "temp")):
            for folder, _, names in os.walk(top):
                if os.sep + "temp" in folder.lower():
                    found |= {os.path.join(folder, n) for n in names}
        return found

    def test_a_download_goes_to_the_shell_and_stays_nowhere(self):
        log = self.capture_shell(".zip")
        pub = self.start_publication(entry="drops.html", shell_log=log)
        with open(os.path.join(pub.folder, "book.zip"), "wb") as f:
            f.write(os.urandom(4 << 20))
        before = self.temp_files()
        loaded_at = self.page.evaluate("window.loadedAt")
        # A script's click goes nowhere: nothing tells who started a
        # download, so one needs the reader's own click.
        self.page.evaluate("document.getElementById('zip').click()")
        window = self.main_window()
        x, y = self.page.evaluate("centre('zip')")
        self.session.xdotool("mousemove", str(window["origin"][0] + x),
                             str(window["origin"][1] + y), "click", "1")
        starts = wait_for(lambda: self.shell_starts(log), 20)
        # The file address reaches the archive program as its path.
        self.assertEqual([windows_args(c)[1:] for c, _ in starts],
                         [[pub.folder_wine + "\\book.zip"]])
        # Cancelled, so nothing of it stays while the viewer runs.
        self.assertTrue(wait_for(lambda: self.temp_files() <= before, 10),
                        self.temp_files() - before)
        self.assertEqual(self.page.evaluate("window.loadedAt"), loaded_at)

    def drag(self, start, end, steps=8):
        """The left button pressed at start, moved to end, released there."""
        args = ["mousemove", str(start[0]), str(start[1]), "mousedown", "1", "sleep", "0.3"]
        for i in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * i // steps
            y = start[1] + (end[1] - start[1]) * i // steps
            args += ["mousemove", str(x), str(y), "sleep", "0.15"]
        self.session.xdotool(*args + ["sleep", "0.3", "mouseup", "1"])

    def test_a_dropped_file_leaves_the_book_where_it_is(self):
        pub = self.start_publication(entry="drops.html")
        window = self.main_window()
        dropped = os.path.join(pub.folder, "other.html")
        with open(dropped, "w") as f:
            f.write("<title>Dropped</title><p>not the book</p>")
        log = os.path.join(self.session.tmp, "drag.log")
        source = self.session.popen(["wine", BUILD["dragsource"], pub.folder_wine + "\\other.html",
                                     "Z:" + log.replace("/", "\\")])
        self.addCleanup(source.kill)

        def lines():
            try:
                with open(log) as f:
                    return f.read().splitlines()
            except FileNotFoundError:
                return []
        self.assertTrue(wait_for(lambda: "ready" in lines(), 20), "the drag source did not start")
        self.assertIsNotNone(self.probe.ask("wait-window", "DropTargetWindow", 10000))
        loaded_at = self.page.evaluate("window.loadedAt")
        # The drag works in this session: a drop on the source's own target.
        self.drag((50, 50), (150, 50))
        self.assertTrue(wait_for(lambda: any(l.startswith("dropped files=1") for l in lines()), 15),
                        lines())
        # Onto the book: refused, and the book stays.
        x = window["origin"][0] + window["client"][2] // 2
        y = window["origin"][1] + window["client"][3] // 2
        self.drag((50, 50), (x, y))
        results = wait_for(lambda: (lambda r: len(r) >= 2 and r)(
            [l for l in lines() if l.startswith("drag result=")]), 15)
        self.assertTrue(results, lines())
        self.assertRegex(results[1], r" effect=0 ")
        self.assertFalse(wait_for(lambda: self.page.evaluate("location.pathname").endswith(
            "other.html"), 3))
        self.assertEqual(self.page.evaluate("window.loadedAt"), loaded_at)
        self.assertEqual(self.page.evaluate("window.dragenters"), 0)

    def test_an_element_dragged_inside_the_page_is_dropped(self):
        self.start_publication(entry="drops.html")
        window = self.main_window()
        ox, oy = window["origin"]
        item = self.page.evaluate("centre('item')")
        target = self.page.evaluate("centre('target')")
        self.drag((ox + item[0], oy + item[1]), (ox + target[0], oy + target[1]))
        self.assertTrue(wait_for(lambda: self.page.evaluate("window.drops") == ["item"], 10),
                        self.page.evaluate("window.drops"))
    def shots(self, name):
        folder = os.path.join(winenv.ROOT, "build", "screenshots")
        os.makedirs(folder, exist_ok=True)
        self.session.screenshot(os.path.join(folder, name))

    def test_the_sample_s_video_in_full_screen_and_esc(self):
        page = self.start_sample()
        window = self.main_window()
        page.evaluate("flipbook.go(7, false)")
        self.assertTrue(wait_for(lambda: 7 in (page.evaluate("flipbook.visible()") or []) and
                                 not page.evaluate("flipbook.busy()") and page.evaluate(
                                     "document.querySelector('video').readyState >= 1"), 15))
        # The player's own full-screen button: the last of its controls, at
        # the video's bottom right, shown while the pointer is over it. The
        # book lays itself out again as the window settles: the video's
        # place counts once it has kept it for a moment; a click beside it
        # would turn the page.
        where = ("(function(){var r=document.querySelector('video')"
                 ".getBoundingClientRect();return [r.left,r.top,r.width,r.height];})()")
        seen = []
        box = wait_for(lambda: (seen.append(page.evaluate(where)) or
                                (len(seen) > 3 and seen[-1] == seen[-4] and seen[-1])), 15,
                       interval=0.1)
        self.assertTrue(box, seen[-4:])
        x = window["origin"][0] + int(box[0] + box[2] - 14)
        y = window["origin"][1] + int(box[1] + box[3] - 14)
        self.session.xdotool("mousemove", str(x - 60), str(y - 40), "mousemove", str(x), str(y))
        entered = None
        for _ in range(3):  # the controls may still be fading in
            self.session.xdotool("click", "1")
            entered = wait_for(lambda: page.evaluate(
                "(document.webkitFullscreenElement || {}).tagName"), 3)
            if entered:
                break
        self.assertEqual(entered, "VIDEO")
        full = wait_for(lambda: (lambda i: i["rect"] == i["monitor"] and
                                 not i["style"] & (WS_CAPTION | WS_THICKFRAME) and i)(
            self.probe.ask("info", window["hwnd"])), 10)
        self.assertTrue(full, "the window does not cover the monitor")
        # The video fills the screen: black bars above and below it.
        self.assertTrue(wait_for(lambda: close_to(self.screen()(640, 1020), (0, 0, 0), 10)
                                 and close_to(self.screen()(640, 100), (0, 0, 0), 10), 10))
        self.shots("page-full-screen.png")
        # F11 does nothing more; Esc ends the video's full screen, and the
        # window is as it was.
        self.session.xdotool("key", "F11", "Escape")
        self.assertTrue(wait_for(lambda: page.evaluate("!document.webkitFullscreenElement"), 10),
                        "Esc did not end the page's full screen")
        # The border comes back first, then the window's place.
        back = wait_for(lambda: (lambda i: i["style"] & (WS_CAPTION | WS_THICKFRAME) and
                                 i["zoomed"] and i["rect"] == window["rect"] and i)(
            self.probe.ask("info", window["hwnd"])), 10)
        self.assertTrue(back, self.probe.ask("info", window["hwnd"]))
        self.assertEqual(page.evaluate("flipbook.page()"), 7)

    def test_zoom_keys_as_the_page_sees_them(self):
        self.start_publication(entry="reader.html")
        window = self.main_window()
        width = self.page.evaluate("innerWidth")
        self.click_page(window)

        def zoomed(ratio):
            return wait_for(lambda: abs(self.page.evaluate("devicePixelRatio") - ratio) < 1e-3, 10)

        self.session.xdotool("key", "ctrl+plus")
        self.assertTrue(zoomed(1.1), self.page.evaluate("devicePixelRatio"))
        self.session.xdotool("key", "ctrl+equal")
        self.assertTrue(zoomed(1.25), self.page.evaluate("devicePixelRatio"))
        self.assertEqual(self.page.evaluate("innerWidth"), round(width / 1.25))
        # Again after the publication is loaded anew.
        loaded_at = self.page.evaluate("window.loadedAt")
        self.session.xdotool("key", "F5")
        self.assertTrue(wait_for(lambda: self.page.evaluate("window.loadedAt") not in
                                 (None, loaded_at), 10))
        self.assertTrue(zoomed(1.25), self.page.evaluate("devicePixelRatio"))
        # And on the publication's other pages, which the engine would show
        # at 100 percent.
        self.page.evaluate("location.href = 'second.html'")
        self.assertTrue(wait_for(lambda: (self.page.evaluate("location.pathname") or "").endswith(
            "second.html") and self.page.evaluate("document.readyState") == "complete", 10))
        self.assertTrue(zoomed(1.25), self.page.evaluate("devicePixelRatio"))
        self.session.xdotool("key", "F5")
        self.assertTrue(wait_for(lambda: (self.page.evaluate("location.pathname") or "").endswith(
            "flipbook.html") and self.page.evaluate("window.ownZoom") is False, 10))
        self.assertTrue(zoomed(1.25), self.page.evaluate("devicePixelRatio"))
        self.session.xdotool("key", "ctrl+0")
        self.assertTrue(zoomed(1.0), self.page.evaluate("devicePixelRatio"))
        self.assertEqual(self.page.evaluate("innerWidth"), width)
        # A page that keeps the keys for a zoom of its own: the reader's
        # Ctrl+plus is its, and the next key, left to the viewer, counts
        # from 100 percent.
        self.page.evaluate("ownZoom = true")
        self.session.xdotool("key", "ctrl+plus")
        self.assertTrue(wait_for(lambda: "down:187+ctrl" in self.page.evaluate("keylog"), 10))
        self.page.evaluate("ownZoom = false")
        self.session.xdotool("key", "ctrl+minus")
        self.assertTrue(zoomed(0.9), self.page.evaluate("devicePixelRatio"))

    def test_without_title_dat_the_caption_follows_the_page(self):
        # The engine names a page without a title after its file; the
        # reader sees the folder's name instead.
        self.start_publication(title=None, entry="reader.html")
        window = self.main_window()
        folder = os.path.basename(self.run_.publication.folder)
        caption = lambda: self.probe.ask("info", window["hwnd"])["caption"]
        self.assertTrue(wait_for(lambda: caption() == folder, 10), caption())
        self.page.evaluate("document.title = 'Chapter One'")
        self.assertTrue(wait_for(lambda: caption() == "Chapter One", 10), caption())
        self.page.evaluate("document.title = ''")
        self.assertTrue(wait_for(lambda: caption() == folder, 10), caption())

    def test_a_link_under_the_hint_clicked_at_two_seconds(self):
        self.start_publication(entry="reader.html")
        window = self.main_window()
        shown = window_found = time.time()
        hint = [w for w in self.probe.ask("tree", window["hwnd"]) if w["class"] == "TPanel"][0]
        box = self.page.evaluate("(function(){var r=document.getElementById('under')"
                                 ".getBoundingClientRect();return [r.left,r.top,r.width,r.height];})()")
        x, y = int(box[0] + box[2] / 2), int(box[1] + box[3] / 2)
        # The link lies under the hint.
        self.assertTrue(hint["rect"][0] <= x < hint["rect"][2] and
                        hint["rect"][1] <= y < hint["rect"][3], (hint["rect"], x, y))
        wait_for(lambda: time.time() >= shown + 2, 5)
        self.session.xdotool("mousemove", str(window["origin"][0] + x),
                             str(window["origin"][1] + y), "click", "1")
        clicked_after = time.time() - window_found
        self.assertTrue(wait_for(lambda: (self.page.evaluate("location.pathname") or "").endswith(
            "second.html"), 10), "the link under the hint did not open")
        self.assertLess(clicked_after, 5)
        self.assertTrue([w for w in self.probe.ask("tree", window["hwnd"])
                         if w["class"] == "TPanel"][0]["visible"])
        # The restored window, for the record.
        self.probe.ask("post", window["hwnd"], 0x0112, 0xF120, 0)  # SC_RESTORE
        self.assertTrue(wait_for(lambda: not self.probe.ask("info", window["hwnd"])["zoomed"], 5))
        self.shots("restored-window.png")

    def test_the_sample_publication_turns_a_page(self):
        page = self.start_sample()
        window = self.main_window()
        self.assertEqual(window["caption"], "A Walk Through the Seasons")
        # Its clip (page 7) is one the engine plays.
        clip = wait_for(lambda: page.evaluate(
            "(function(){var v=document.querySelector('video'); return v && v.readyState >= 1 &&"
            " [v.duration, v.error && v.error.code];})()"), 15)
        self.assertTrue(clip, "the sample's clip does not load")
        self.assertAlmostEqual(clip[0], 5.0, delta=0.1)
        self.assertIsNone(clip[1])
        before = self.screen()
        # A click on the right half of the book turns forward.
        box = page.evaluate("(function(){var r=document.getElementById('book')"
                            ".getBoundingClientRect();return [r.left,r.top,r.width,r.height];})()")
        x = window["origin"][0] + int(box[0] + box[2] * 0.8)
        y = window["origin"][1] + int(box[1] + box[3] * 0.5)
        self.session.xdotool("mousemove", str(x), str(y), "click", "1")
        self.assertTrue(wait_for(lambda: page.evaluate("flipbook.page()") > 1 and
                                 not page.evaluate("flipbook.busy()"), 10))
        self.assertTrue(page.evaluate("document.title").startswith("Page "))
        cx, cy = window["origin"][0] + int(box[0] + box[2] * 0.75), y
        after = wait_for(lambda: (lambda s: s(cx, cy) != before(cx, cy) and s)(self.screen()), 5)
        self.assertTrue(after, "the page on the screen did not change")
        shots = os.path.join(winenv.ROOT, "build", "screenshots")
        os.makedirs(shots, exist_ok=True)
        self.session.screenshot(os.path.join(shots, "sample-after-one-turn.png"))


if __name__ == "__main__":
    unittest.main()
