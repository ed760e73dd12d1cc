"""Start-up and shutdown of the real viewer: the engine library missing or of
the wrong version, the sub-process role, the settings and the scheme the
engine receives, the pump, and the order in which things stop."""

import os
import shutil
import unittest

from viewerlib import ARCH, BUILD, ViewerTestCase, parse_fields, unix_to_wine, wait_for

IDOK = 1
BITS = "32" if ARCH == "i686" else "64"


class StartupFailureTest(ViewerTestCase):
    def failure_box(self, run):
        box = self.probe.ask("wait-dialog", 30000)
        self.assertIsNotNone(box, "no error box")
        text = self.probe.ask("dialog-text", box["hwnd"])
        # No main window was made.
        self.assertIsNone(self.probe.ask("wait-window", "TfrmMain", 0))
        self.probe.ask("click", box["hwnd"], IDOK)
        self.assertEqual(run.wait(30), 1)
        return text

    def runtime(self):
        return "the CEF 3 branch 2623 runtime for %s-bit Windows" % BITS

    def test_without_the_engine_library(self):
        pub = self.publication(engine=None, flipbook="<p>x</p>")
        run = self.start(pub)
        box = self.failure_box(run)
        self.assertEqual(box["caption"], "Application Error")
        message = "\n".join(box["texts"])
        self.assertRegex(message, r"^Exception EOSError in module viewer\.exe at [0-9A-F]{8,16}\.")
        self.assertIn("System Error.  Code: 126.", message)
        # What is missing where, and what to do.
        self.assertIn('The browser engine "%s\\libcef.dll" cannot be loaded. Copy %s into "%s".'
                      % (pub.folder_wine, self.runtime(), pub.folder_wine), message)

    def test_without_a_file_of_the_engine_that_the_book_needs(self):
        # In the order they are looked for; the first missing is named.
        names = ["icudtl.dat", "natives_blob.bin", "cef.pak", "cef_100_percent.pak",
                 os.path.join("locales", "en-US.pak")]
        for i, name in enumerate(names + ["locales"]):
            with self.subTest(name):
                without = names[i:] if name != "locales" else [name]
                pub = self.publication(name="without-%d" % i, flipbook="<p>x</p>",
                                       without=without)
                run = self.start(pub)
                box = self.failure_box(run)
                message = "\n".join(box["texts"])
                self.assertRegex(message, r"^Exception ECefException in module viewer\.exe at ")
                missing = (names[i] if name != "locales" else names[-1]).replace("/", "\\")
                self.assertIn('The file "%s" of the browser engine is not in the folder "%s".\r'
                              % (missing, pub.folder_wine), message)
                self.assertIn("Copy it from %s into that folder." % self.runtime(), message)
                # Looked for in the viewer only, before the engine starts.
                self.assertEqual(run.events("execute-process-result")[0]["result"], "-1")
                self.assertFalse(run.events("initialize"))

    def test_an_engine_library_elsewhere_is_never_loaded(self):
        # One in the working directory, or one in a folder on PATH: neither
        # is the publication's, and neither may run.
        for case in ("working-directory", "path", "both"):
            with self.subTest(case):
                pub = self.publication(name=case, engine=None, flipbook="<p>x</p>")
                cwd = os.path.join(self.session.tmp, case + "-cwd")
                on_path = os.path.join(self.session.tmp, case + "-path")
                os.makedirs(cwd)
                os.makedirs(on_path)
                if case != "path":
                    shutil.copy(os.path.join(BUILD["test_engine"], "libcef.dll"), cwd)
                if case != "working-directory":
                    shutil.copy(os.path.join(BUILD["test_engine"], "libcef.dll"), on_path)
                run = self.start(pub, cwd=cwd, env={"WINEPATH": unix_to_wine(on_path)})
                box = self.failure_box(run)
                self.assertEqual(box["caption"], "Application Error")
                message = "\n".join(box["texts"])
                self.assertRegex(message,
                                 r"^Exception EOSError in module viewer\.exe at [0-9A-F]{8,16}\.")
                self.assertIn("System Error.  Code: 126.", message)
                # The test engine logs from the moment it is attached.
                self.assertEqual(run.log(), [])

    def test_with_an_engine_that_lacks_an_export(self):
        run = self.start(self.publication(engine="missing-export", flipbook="<p>x</p>"))
        box = self.failure_box(run)
        self.assertEqual(box["caption"], "Application Error")
        message = "\n".join(box["texts"])
        self.assertRegex(message, r"^Exception ECefException in module viewer\.exe at [0-9A-F]+\.")
        self.assertIn("Invalid CEF Library version.", message)
        self.assertIn('"%s\\libcef.dll" is not of CEF 3 branch 2623. Copy %s into "%s".'
                      % (run.publication.folder_wine, self.runtime(),
                         run.publication.folder_wine), message)
        # The library was loaded and is unloaded again, without cef_shutdown.
        self.assertFalse(run.events("shutdown"))

    def test_an_engine_library_that_cannot_be_loaded(self):
        # Not a library at all, or one of the other architecture.
        other = os.environ.get("OTHER_ARCH_ENGINE_DIR", "")
        cases = [("not-a-dll", b"MZ but nothing else of a library")]
        if os.path.isfile(os.path.join(other, "libcef.dll")):
            with open(os.path.join(other, "libcef.dll"), "rb") as f:
                cases.append(("other-architecture", f.read()))
        for name, data in cases:
            with self.subTest(name):
                pub = self.publication(name=name, engine=None, flipbook="<p>x</p>")
                library = pub.folder_wine + "\\libcef.dll"
                with open(os.path.join(pub.folder, "libcef.dll"), "wb") as f:
                    f.write(data)
                box = self.failure_box(self.start(pub))
                self.assertEqual(box["caption"], "Application Error")
                message = "\n".join(box["texts"])
                self.assertRegex(message, r"^Exception EOSError in module viewer\.exe at [0-9A-F]+\.")
                self.assertNotIn("%1", message)
                if name == "other-architecture":
                    other_bits = "32" if BITS == "64" else "64"
                    self.assertIn('The browser engine "%s" is built for %s-bit Windows, and this '
                                  "viewer for %s-bit Windows.\r" % (library, other_bits, BITS),
                                  message)
                else:
                    self.assertRegex(message, r"\r?\nSystem Error\.  Code: \d+\.\r?\n")
                    self.assertIn(library, message)
                self.assertIn('Copy %s into "%s".' % (self.runtime(), pub.folder_wine), message)

    def test_an_engine_that_does_not_start(self):
        run = self.start(self.publication(flipbook="<p>x</p>"),
                         env={"TESTCEF_INITIALIZE_RESULT": "0"})
        box = self.failure_box(run)
        self.assertEqual(box["caption"], "Application Error")
        message = "\n".join(box["texts"])
        self.assertRegex(message, r"^Exception ECefException in module viewer\.exe at [0-9A-F]+\.")
        self.assertIn("The browser engine could not be started.", message)
        self.assertEqual(run.events("initialize-result")[0]["result"], "0")
        # Never started, so never shut down; the library is let go.
        self.assertFalse(run.events("shutdown"))
        self.assertFalse(run.events("create-browser"))
        self.assertEqual(run.events("detach")[-1]["reason"], "freelibrary")

    def test_without_flipbook_html(self):
        # Missing, or a folder of that name: the engine is never started, and
        # the reader is told what is missing where, instead of a white window.
        for name in ("missing", "a-folder"):
            with self.subTest(name):
                pub = self.publication(name=name, title=b"No book\r\n")
                if name == "a-folder":
                    os.mkdir(os.path.join(pub.folder, "flipbook.html"))
                run = self.start(pub)
                box = self.failure_box(run)
                self.assertEqual(box["caption"], "Application Error")
                message = "\n".join(box["texts"])
                self.assertRegex(message, r"^Exception EPublicationNotFound in module viewer\.exe "
                                          r"at [0-9A-F]+\.")
                self.assertIn('The publication "flipbook.html" is not in the folder "%s".'
                              % pub.folder_wine, message)
                self.assertIn("Copy the publication, its flipbook.html with the files it uses, "
                              "into that folder, beside the viewer.", message)
                # Checked in the viewer only, after the engine said so, and
                # before it was started.
                self.assertEqual(run.events("execute-process-result")[0]["result"], "-1")
                self.assertFalse(run.events("initialize"))
                self.assertFalse(run.events("shutdown"))

    def test_a_main_window_that_cannot_be_made(self):
        # Its class cannot be registered, or the window is refused as it is
        # created: the start-up cannot go on, and the program must end.
        for how in ("register", "create"):
            with self.subTest(how):
                run = self.start(self.publication(name=how, flipbook="<p>x</p>"),
                                 env={"TESTCEF_FAIL_WINDOW": how + ":TfrmMain"})
                box = self.failure_box(run)
                self.assertEqual(run.events("window-failure")[0]["ok"], "1")
                self.assertEqual(box["caption"], "Application Error")
                self.assertRegex("\n".join(box["texts"]),
                                 r"^Exception EOSError in module viewer\.exe at [0-9A-F]+\.")
                # The engine had started: it is shut down in order.
                self.assertEqual(run.events("shutdown-done")[0]["leaks"], "0")


# Every field of the settings record the engine gets, by the test engine's
# name for it: all zero or empty but the size and the log severity.
ZERO_SETTINGS = [
    "single_process", "no_sandbox", "multi_threaded_message_loop",
    "windowless_rendering_enabled", "command_line_args_disabled", "persist_session_cookies",
    "persist_user_preferences", "pack_loading_disabled", "remote_debugging_port",
    "uncaught_exception_stack_size", "context_safety_implementation",
    "ignore_certificate_errors"]
EMPTY_SETTINGS = [
    "browser_subprocess_path", "cache_path", "user_data_path", "user_agent",
    "product_version", "locale", "log_file", "javascript_flags", "resources_dir_path",
    "locales_dir_path", "accept_language_list"]


class EngineBootstrapTest(ViewerTestCase):
    """With the test engine: what the viewer asks of the engine, in order."""

    def run_viewer_briefly(self, args=(), env=None, commands=()):
        pub = self.publication(flipbook="<p>publication</p>", title=b"Bootstrap\r\n")
        run = self.start(pub, args=args, env=env)
        window = self.main_window()
        for c in commands:
            run.command(c)
        return pub, run, window

    def test_settings_scheme_and_factory_in_both_roles(self):
        pub, run, window = self.run_viewer_briefly(args=["--engine-switch=on"])
        self.assertTrue(run.wait_event("child-started", 15))
        self.assertEqual(self.close_viewer(run, window), 0)
        viewer_pid = run.events("initialize")[0]["_pid"]

        settings = run.events("settings")
        self.assertEqual(len(settings), 1)
        s = settings[0]
        self.assertEqual(s["size"], "192" if ARCH == "i686" else "336")
        self.assertEqual(s["log_severity"], "99")
        for name in ZERO_SETTINGS:
            self.assertEqual(s[name], "0", name)
        for name in EMPTY_SETTINGS:
            self.assertEqual(s[name], "", name)
        self.assertEqual(s["background_color"], "0x0")
        self.assertEqual(s["other_nonzero_bytes"], "0")

        # The scheme in the viewer and in the engine's sub-process alike.
        schemes = run.events("add-custom-scheme")
        self.assertEqual({(e["_pid"], e["name"], e["is_standard"], e["is_local"],
                           e["is_display_isolated"]) for e in schemes},
                         {(viewer_pid, "local", "1", "1", "1"),
                          (run.events("child-started")[0]["pid"], "local", "1", "1", "1")})
        factories = run.events("register-scheme-handler-factory")
        self.assertEqual([(e["_pid"], e["scheme"], e["domain"], e["initialized"])
                          for e in factories], [(viewer_pid, "local", "", "1")])

        # The sub-process made no window and ended with 0, whatever the
        # engine answered for it (7).
        child = run.events("child-started")[0]["pid"]
        self.assertEqual(run.events("child-exit")[0]["code"], "0")
        child_events = {e["_event"] for e in map(parse_fields, run.log())
                        if e.get("_pid") == child}
        self.assertNotIn("create-browser", child_events)
        self.assertNotIn("register-scheme-handler-factory", child_events)
        self.assertNotIn("initialize", child_events)
        self.assertNotIn("shutdown", child_events)
        self.assertEqual([e["result"] for e in run.events("execute-process-result")
                          if e["_pid"] == child], ["7"])

        # Engine switches on the viewer's command line reach the engine.
        self.assertIn("--engine-switch=on", run.events("child-started")[0]["cmdline"])

    def test_the_sub_process_role_directly(self):
        pub = self.publication(flipbook="<p>x</p>")
        run = self.start(pub, args=["--type=gpu-process"], env={"TESTCEF_SUBPROCESS_RESULT": "3"})
        self.assertEqual(run.wait(30), 0)
        self.assertIsNone(self.probe.ask("wait-window", "TfrmMain", 0))
        events = [e["_event"] for e in map(parse_fields, run.log())]
        self.assertIn("add-custom-scheme", events)
        self.assertNotIn("register-scheme-handler-factory", events)
        self.assertNotIn("create-browser", events)
        self.assertEqual(run.events("detach")[0]["reason"], "freelibrary")

    def test_browser_options_window_and_first_addresses(self):
        pub, run, window = self.run_viewer_briefly()
        self.assertTrue(run.wait_event("load-url", 10, count=2))
        created = run.events("create-browser")
        self.assertEqual(len(created), 1)
        c = created[0]
        self.assertEqual((c["style"], c["url"], c["request_context"], c["windowless"], c["x"], c["y"]),
                         ("0x56010000", "", "0", "0", "0", "0"))
        tree = self.probe.ask("tree", window["hwnd"])
        view = [w for w in tree if w["class"] == "TChromium"][0]
        self.assertEqual(int(c["parent_hwnd"], 16), view["hwnd"])
        b = run.events("browser-settings")[0]
        expected = {"windowless_frame_rate": "30", "javascript_access_clipboard": "2",
                    "javascript_dom_paste": "2", "universal_access_from_file_urls": "1", "file_access_from_file_urls": "1",
                    "local_storage": "2", "application_cache": "2", "webgl": "2"}
        for name in ("remote_fonts", "javascript", "javascript_open_windows",
                     "javascript_close_windows", "javascript_dom_paste", "caret_browsing",
                     "plugins", "web_security", "image_loading", "image_shrink_standalone_to_fit",
                     "text_area_resize", "tab_to_links", "databases",
                     "default_font_size", "minimum_font_size"):
            expected.setdefault(name, "0")
        for name, value in expected.items():
            self.assertEqual(b[name], value, name)
        self.assertEqual(b["background_color"], "0x0")
        self.assertEqual(b["accept_language_list"], "")
        # "about:blank" first, then the publication as a plain path.
        urls = [e["url"] for e in run.events("load-url")]
        self.assertEqual(urls[:2], ["about:blank", pub.folder_wine + "\\flipbook.html"])
        # The engine's window fills the view, also once the window is maximized
        # (the view first, then the window inside it).
        def filled():
            info = self.probe.ask("info", window["hwnd"])
            t = self.probe.ask("tree", window["hwnd"])
            v = [w for w in t if w["class"] == "TChromium"][0]
            inner = [w for w in t if w["depth"] == 1][0]
            size = [0, 0, v["rect"][2] - v["rect"][0], v["rect"][3] - v["rect"][1]]
            done = info["zoomed"] and v["rect"] == info["client"] and inner["rect"] == size
            return (inner["rect"], size) if done else None
        settled = wait_for(filled, 5)
        self.assertTrue(settled, self.probe.ask("tree", window["hwnd"]))
        (browser_rect, (_, _, width, height)) = settled
        self.assertEqual(browser_rect, [0, 0, width, height])
        self.assertEqual(run.events("size")[-1]["width"], str(width))

    def test_pump_runs_during_a_modal_loop_and_never_reenters(self):
        _, run, box = self.start_behind_a_box()
        run.command("stats")
        self.assertTrue(run.wait_event("stats", 5))

        def stats_again():
            count = len(run.events("stats"))
            run.command("stats")
            return run.wait_event("stats", 5, count=count + 1)[-1]

        first = run.events("stats")[0]
        second = wait_for(lambda: (lambda s: int(s["calls"]) - int(first["calls"]) > 40 and s)(
            stats_again()), 20)
        self.assertTrue(second, "the pump stopped inside the modal loop")
        # About a hundred a second; the bounds leave room for a loaded machine.
        self.assertGreater(int(second["calls"]) - int(first["calls"]), 40)
        self.assertLess(int(second["max_interval_ms"]), 200)
        # A loop nested inside the engine's own work dispatches pump ticks:
        # they must not call into the engine again.
        self.probe.ask("click", box["hwnd"], IDOK)
        window = self.main_window()
        run.command("nest 500")
        self.assertTrue(run.wait_event("nest-end", 10))
        self.assertEqual(self.close_viewer(run, window), 0)
        final = run.events("stats")[-1]
        self.assertEqual(final["where"], "shutdown")
        self.assertEqual(final["reentries"], "0")
        self.assertFalse(run.events("reentered"))

    def test_shutdown_order(self):
        pub, run, window = self.run_viewer_briefly()
        self.assertTrue(run.wait_event("load-url", 10, count=2))
        self.assertEqual(self.close_viewer(run, window), 0)
        viewer_pid = run.events("initialize")[0]["_pid"]
        order = [e["_event"] for e in map(parse_fields, run.log())
                 if e.get("_pid") == viewer_pid and e.get("_event") in
                 ("stop-load", "window-destroyed", "shutdown", "client-released", "detach")]
        self.assertEqual(order, ["stop-load", "window-destroyed", "shutdown", "client-released",
                                 "detach"])
        self.assertEqual(run.events("detach")[-1]["reason"], "freelibrary")
        self.assertEqual(run.events("shutdown-done")[0]["leaks"], "0")
        self.assertFalse(run.events("over-release"))


if __name__ == "__main__":
    unittest.main()
