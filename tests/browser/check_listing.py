#!/usr/bin/env python3
"""Loads a folder index page in headless Chromium and checks what its scripts built.

    check_listing.py PAGE --expect EXPECT.json [--query '?/']
    check_listing.py PAGE --dump                 print what the page shows, as EXPECT.json
    check_listing.py PAGE --screenshot OUT.png
    check_listing.py --self-test [--template FILE] [--screenshot OUT.png]

PAGE is the template followed by the start line and the row lines. EXPECT.json:

    {"location": "C:\\\\Books\\\\",
     "rows": [{"class": "icon up", "text": "[Parent directory]", "href": "..",
               "size": "", "date": ""}, ...]}

"href" is relative to the page's own URL with "/" appended unless it ends
with one, which is what the links are built from. Exit code 0 when the page
matches, 1 with a diff when it does not, 2 when the check cannot run.

Importable: dump_dom, screenshot, parse_html, observe, expected_view,
check_page, build_page, self_test.
"""

import argparse
import base64
import difflib
import html.parser
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_TEMPLATE = os.path.normpath(os.path.join(HERE, "..", "..", "resources", "dirlisting.html"))
CHROMIUM = os.environ.get("CHROMIUM", "/usr/bin/chromium")

COLUMNS = ["Name", "Size", "Last Modified"]
PARENT_TEXT = "[Parent directory]"


class CheckError(Exception):
    """The check could not run (no browser, the browser failed)."""


# --- the browser -----------------------------------------------------------

def find_chromium(wait_seconds=600, interval=30):
    """The browser's path; waits for it while a package install may be under way."""
    deadline = time.time() + wait_seconds
    while not os.access(CHROMIUM, os.X_OK):
        if time.time() >= deadline:
            raise CheckError("%s not found" % CHROMIUM)
        sys.stderr.write("waiting for %s ...\n" % CHROMIUM)
        time.sleep(interval)
    return CHROMIUM


def _run_chromium(extra_args, timeout=120):
    profile = tempfile.mkdtemp(prefix="check_listing_profile_")
    args = [find_chromium(), "--headless", "--disable-gpu", "--no-first-run",
            "--disable-background-networking", "--disable-component-update",
            "--disable-sync", "--user-data-dir=" + profile]
    # The sandbox refuses to start as root; anywhere else it stays on.
    if os.geteuid() == 0:
        args.append("--no-sandbox")
    args += extra_args
    proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            start_new_session=True)
    try:
        out, err = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        # The browser's helper processes share its new session.
        os.killpg(proc.pid, signal.SIGKILL)
        proc.communicate()
        raise CheckError("chromium did not finish within %d s" % timeout)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    if proc.returncode != 0:
        raise CheckError("chromium exited with %d:\n%s" % (proc.returncode,
                                                            err.decode("utf-8", "replace")[-2000:]))
    return out


def page_url(path, query=""):
    return "file://" + urllib.parse.quote(os.path.abspath(path)) + query


def dump_dom(url):
    """The document as the browser serialises it after its scripts ran."""
    return _run_chromium(["--dump-dom", url]).decode("utf-8")


def screenshot(url, out_png, width=720, height=400):
    _run_chromium(["--hide-scrollbars", "--force-device-scale-factor=1",
                   "--window-size=%d,%d" % (width, height),
                   "--screenshot=" + os.path.abspath(out_png), url])
    if not os.path.isfile(out_png):
        raise CheckError("chromium wrote no screenshot")


# --- the serialised DOM ----------------------------------------------------

VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link",
        "meta", "source", "track", "wbr"}


class Element:
    def __init__(self, tag, attrs, parent):
        self.tag = tag
        self.attrs = dict(attrs)
        self.parent = parent
        self.children = []

    def text(self):
        return "".join(c if isinstance(c, str) else c.text() for c in self.children)

    def elements(self):
        """Every element below this one, in document order."""
        for c in self.children:
            if isinstance(c, Element):
                yield c
                yield from c.elements()

    def child_elements(self, tag=None):
        return [c for c in self.children if isinstance(c, Element) and (tag is None or c.tag == tag)]

    def by_id(self, ident):
        for e in self.elements():
            if e.attrs.get("id") == ident:
                return e
        return None

    def classes(self):
        return self.attrs.get("class", "").split()


class _TreeBuilder(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.root = Element("#document", {}, None)
        self.current = self.root

    def handle_starttag(self, tag, attrs):
        e = Element(tag, [(k, v if v is not None else "") for k, v in attrs], self.current)
        self.current.children.append(e)
        if tag not in VOID:
            self.current = e

    def handle_startendtag(self, tag, attrs):
        self.current.children.append(Element(tag, attrs, self.current))

    def handle_endtag(self, tag):
        e = self.current
        while e is not None and e.tag != tag:
            e = e.parent
        if e is not None and e.parent is not None:
            self.current = e.parent

    def handle_data(self, data):
        self.current.children.append(data)


def parse_html(text):
    builder = _TreeBuilder()
    builder.feed(text)
    builder.close()
    return builder.root


# --- what the page shows ---------------------------------------------------

def root_of(url):
    return url if url.endswith("/") else url + "/"


def _row_view(tr, root):
    cells = tr.child_elements("td")
    view = {"class": None, "text": None, "href": None, "size": None, "date": None}
    if cells:
        links = cells[0].child_elements("a")
        if len(links) == 1:
            a = links[0]
            href = a.attrs.get("href")
            if href is not None and href.startswith(root):
                href = href[len(root):]
            elif href is not None:
                href = "(not below the page) " + href
            view.update({"class": a.attrs.get("class"), "text": a.text(), "href": href})
        else:
            view["text"] = "(%d links in the first cell)" % len(links)
    details = cells[1:]
    if len(details) == 2:
        view["size"] = details[0].text()
        view["date"] = details[1].text()
    view["detail cells"] = " ".join(",".join(c.classes()) or "-" for c in details)
    return view


def observe(dom, url):
    """What a person would check on the page, as plain values."""
    root = root_of(url)
    table = dom.by_id("table")
    header = dom.by_id("header")
    title = dom.by_id("title")
    parent_text = dom.by_id("parentDirText")
    view = {
        "header": header.text() if header is not None else None,
        "title": title.text() if title is not None else None,
        "parentDirText": parent_text.text() if parent_text is not None else None,
        "columns": None,
        "rows": [],
    }
    if table is None:
        return view
    rows = [e for e in table.elements() if e.tag == "tr"]
    headers = [r for r in rows if "header" in r.classes()]
    if len(headers) == 1 and rows[0] is headers[0]:
        cells = headers[0].child_elements("td")
        view["columns"] = [(c.text(), " ".join(c.classes())) for c in cells]
    else:
        view["columns"] = "(%d header rows, first row is %s)" % (
            len(headers), "the header" if rows and rows[0] in headers else "not the header")
    view["rows"] = [_row_view(r, root) for r in rows if r not in headers]
    return view


def expected_view(expect):
    header = "Index of " + expect["location"]
    rows = []
    for r in expect["rows"]:
        row = {"class": r["class"], "text": r["text"], "href": r["href"],
               "size": r["size"], "date": r["date"], "detail cells": "detailsColumn detailsColumn"}
        rows.append(row)
    return {
        "header": header,
        "title": header,
        "parentDirText": PARENT_TEXT,
        "columns": [(COLUMNS[0], ""), (COLUMNS[1], "detailsColumn"), (COLUMNS[2], "detailsColumn")],
        "rows": rows,
    }


def _render(view):
    lines = []
    for key in ("header", "title", "parentDirText", "columns"):
        lines.append("%s: %s" % (key, json.dumps(view[key], ensure_ascii=False)))
    for i, row in enumerate(view["rows"]):
        lines.append("row %d: %s" % (i + 1, json.dumps(row, ensure_ascii=False)))
    return lines


def diff_views(expected, actual):
    """Unified diff lines; empty when the views agree."""
    return list(difflib.unified_diff(_render(expected), _render(actual),
                                     "expected", "page", lineterm="", n=99))


def check_page(path, expect, query=""):
    url = page_url(path, query)
    return diff_views(expected_view(expect), observe(parse_html(dump_dom(url)), url))


def build_page(template, lines):
    """The page the handler produces: the template's bytes, then each line with CR LF."""
    return template + b"".join(line.encode("ascii") + b"\r\n" for line in lines)


# --- the self-test ---------------------------------------------------------

def _up(size="", date=""):
    return {"class": "icon up", "text": PARENT_TEXT, "href": "..", "size": size, "date": date}


def _dir(name, date):
    return {"class": "icon dir", "text": name + "/", "href": name + "/", "size": "", "date": date}


def _file(name, size, date):
    return {"class": "icon file", "text": name, "href": name, "size": size, "date": date}


WORKED_EXAMPLE = [
    r'<script>start("C:\\Books\\");</script>',
    r'<script>addRow("..","..",1,"0 B","2015/3/1 9:30:00");</script>',
    r'<script>addRow("Images","Images",1,"0 B","2015/3/7 14:05:09");</script>',
    r'<script>addRow("a.txt","a.txt",0,"1.5 kB","2015/3/7 14:05:09");</script>',
    r'<script>addRow("b.bin","b.bin",0,"1.0 kB","2015/3/8");</script>',
    r'<script>addRow("\u56FE\u7247.jpg","\u56FE\u7247.jpg",0,"1023 B","2015/3/7 14:05:09");</script>',
]

# (name, appended lines, query behind the page's URL, expectation)
CASES = [
    ("worked example", WORKED_EXAMPLE, "", {
        "location": "C:\\Books\\",
        "rows": [
            _up(),
            _dir("Images", "2015/3/7 14:05:09"),
            _file("a.txt", "1.5 kB", "2015/3/7 14:05:09"),
            _file("b.bin", "1.0 kB", "2015/3/8"),
            _file("\u56fe\u7247.jpg", "1023 B", "2015/3/7 14:05:09"),
        ]}),
    # A drive's root has no parent row; "." must never become one. The path
    # holds "$&", which String.replace would expand, and an escaped quote.
    ("drive root, odd names", [
        r'<script>start("D:\\$&\"q\\");</script>',
        r'<script>addRow(".",".",1,"0 B","2015/3/8");</script>',
        r'<script>addRow("(1)","(1)",1,"0 B","2015/3/8");</script>',
        r'<script>addRow("a\"b","a\"b",0,"12 B","2015/3/8 1:02:03");</script>',
    ], "", {
        "location": "D:\\$&\"q\\",
        "rows": [_dir("(1)", "2015/3/8"), _file('a"b', "12 B", "2015/3/8 1:02:03")]}),
    # A location that already ends with "/" gets no second one.
    ("location ending with a slash", [
        r'<script>start("C:\\Empty\\");</script>',
        r'<script>addRow("..","..",1,"0 B","2015/3/1 9:30:00");</script>',
        r'<script>addRow("x","x",0,"0 B","2015/3/1");</script>',
    ], "?/", {"location": "C:\\Empty\\", "rows": [_up(), _file("x", "0 B", "2015/3/1")]}),
    # A folder the search could not read: the titles and no row at all.
    ("unreadable folder", [r'<script>start("C:\\Locked\\");</script>'], "",
     {"location": "C:\\Locked\\", "rows": []}),
]

# The processor's attributes beyond the one the page itself uses. Each probe
# element reports through its DOM, which is what --dump-dom shows.
PROCESSOR_LINES = [
    "<script>var warnings = []; console.warn = function(m) { warnings.push(String(m)); };</script>",
    "<script>var box = document.createElement('div'); box.id = 'probe'; document.body.appendChild(box);"
    " box.innerHTML = '<p id=\"c\" i18n-content=\"greeting\">old</p>"
    "<select id=\"s\" i18n-options=\"choices\"></select>"
    "<b id=\"v\" i18n-values=\" title : tip ;.style.color:colour;.innerHTML:inner; data-x:missing; \"></b>"
    "<u id=\"o\" i18n-content=\"greeting\" i18n-values=\".innerHTML:inner\"></u>';"
    " i18nTemplate.process(box, {greeting: 'Hello', choices: ['one', ['2', 'two']], tip: 'T',"
    " colour: 'red', inner: '<i i18n-content=\"greeting\">x</i>'});"
    " box.setAttribute('data-warnings', warnings.join('|'));</script>",
]


def _check_processor(dom):
    probe = dom.by_id("probe")
    if probe is None:
        return ["the processor probe did not run"]
    p, s, v, o = (dom.by_id(i) for i in "csvo")
    options = [(e.attrs.get("value"), e.text()) for e in s.child_elements("option")]
    inner_v = [(e.tag, e.text()) for e in v.child_elements()]
    inner_o = [(e.tag, e.text()) for e in o.child_elements()]
    warnings = probe.attrs.get("data-warnings", "")
    checks = [
        ("i18n-content sets the text", p.text(), "Hello"),
        ("i18n-options: a string, then a [value, text] pair", options, [(None, "one"), ("2", "two")]),
        ("i18n-values sets an attribute, whitespace removed", v.attrs.get("title"), "T"),
        ("i18n-values sets a property path", v.attrs.get("style", "").replace(" ", ""), "color:red;"),
        ("innerHTML is processed again", inner_v, [("i", "Hello")]),
        ("a missing key sets nothing", v.attrs.get("data-x"), None),
        ("a missing key warns, naming it", "missing" in warnings and warnings.count("|") == 0, True),
        ("content before values", (o.text(), inner_o), ("Hello", [("i", "Hello")])),
    ]
    return ["%s: expected %r, page has %r" % (what, want, got)
            for what, got, want in checks if got != want]


STYLE_RULES = {
    "h1": ["border-bottom: 1px solid #c0c0c0", "margin-bottom: 10px",
           "padding-bottom: 10px", "white-space: nowrap"],
    "table": ["border-collapse: collapse"],
    "tr.header": ["font-weight: bold"],
    "td.detailsColumn": ["padding-left: 2em", "text-align: right", "white-space: nowrap"],
    "a.icon": ["padding-left: 1.5em", "text-decoration: none"],
    "a.icon:hover": ["text-decoration: underline"],
    "#listingParsingErrorBox": ["border: 1px solid black", "background: #fae691",
                                "padding: 10px", "display: none"],
}
ICON_RULES = ["a.file", "a.dir", "a.up"]
ICON_DECLARATION = re.compile(r'background: url\("(data:image/png;base64,[A-Za-z0-9+/=]+)"\) left top no-repeat$')


def _check_template_bytes(template):
    """Properties of the file itself that no browser would complain about."""
    problems = []
    if any(b > 0x7F for b in template):
        problems.append("the template is not plain ASCII")
    if template.count(b"\n") != template.count(b"\r\n") or template.count(b"\r") != template.count(b"\r\n"):
        problems.append("a line end is not CR LF")
    if not template.startswith(b"<!DOCTYPE html>\r\n"):
        problems.append("the template does not begin with <!DOCTYPE html>")
    if not template.endswith(b"</script>\r\n"):
        problems.append("the template does not end with a script element and CR LF")
    text = template.decode("ascii", "replace")
    if "charset" in text.lower():
        problems.append("the template names a character set")
    # The viewer's engine is Chromium 45: nothing beyond ES5.
    for script in re.findall(r"<script>(.*?)</script>", text, re.S):
        for token in (r"\blet\s", r"\bconst\s", r"=>", r"`", r"\bclass\s"):
            if re.search(token, script):
                problems.append("a script uses %s, which Chromium 45 lacks" % token)
    styles = re.findall(r"<style>(.*?)</style>", text, re.S)
    if len(styles) != 1:
        return problems + ["%d style elements" % len(styles)], []
    rules = {}
    for selector, body in re.findall(r"([^{}]+)\{([^}]*)\}", styles[0]):
        # The data URIs hold ";" inside their quotes.
        decls = re.findall(r'(?:[^;"]|"[^"]*")+', body)
        rules[selector.strip()] = [d.strip() for d in decls if d.strip()]
    icons = []
    for selector in ICON_RULES:
        decls = rules.pop(selector, [])
        m = ICON_DECLARATION.match(decls[0]) if len(decls) == 1 else None
        if m is None:
            problems.append("%s: %r is not one background with a PNG data URI" % (selector, decls))
        else:
            icons.append((selector, m.group(1)))
    if rules != STYLE_RULES:
        problems += diff_lines("style rules", STYLE_RULES, rules)
    return problems, icons


def diff_lines(what, expected, actual):
    return ["%s: %s" % (what, line) for line in difflib.unified_diff(
        json.dumps(expected, indent=1).splitlines(), json.dumps(actual, indent=1).splitlines(),
        "expected", "template", lineterm="")]


def _check_icons(icons, workdir):
    """Each icon decodes in the browser as 16 x 16."""
    body = "".join('<img id="i%d" src="%s">' % (i, uri) for i, (_, uri) in enumerate(icons))
    page = ("<!DOCTYPE html><html><body>%s<script>window.onload = function() {"
            " var imgs = document.images; for (var i = 0; i < imgs.length; i++)"
            " imgs[i].setAttribute('data-size', imgs[i].naturalWidth + 'x' + imgs[i].naturalHeight);"
            " };</script></body></html>" % body)
    path = os.path.join(workdir, "icons.html")
    with open(path, "w", encoding="ascii") as f:
        f.write(page)
    dom = parse_html(dump_dom(page_url(path)))
    problems = []
    for i, (selector, uri) in enumerate(icons):
        img = dom.by_id("i%d" % i)
        size = img.attrs.get("data-size") if img is not None else None
        if size != "16x16":
            problems.append("%s: the icon decodes as %s, not 16x16" % (selector, size))
        if not base64.b64decode(uri.split(",", 1)[1]).startswith(b"\x89PNG\r\n\x1a\n"):
            problems.append("%s: the data URI is not a PNG" % selector)
    return problems


def self_test(template_path=DEFAULT_TEMPLATE, screenshot_png=None, out=sys.stdout):
    """Checks the template by itself and in the browser; True when all passed."""
    with open(template_path, "rb") as f:
        template = f.read()
    failed = 0

    def report(name, problems):
        nonlocal failed
        out.write("%s %s\n" % ("FAIL" if problems else "ok  ", name))
        for line in problems:
            out.write("    %s\n" % line)
        failed += bool(problems)

    problems, icons = _check_template_bytes(template)
    report("template file", problems)
    work = tempfile.mkdtemp(prefix="check_listing_")
    try:
        report("icons", _check_icons(icons, work))
        for n, (name, lines, query, expect) in enumerate(CASES):
            folder = os.path.join(work, "case%d" % n)
            os.mkdir(folder)
            path = os.path.join(folder, "index.html")
            with open(path, "wb") as f:
                f.write(build_page(template, lines))
            report(name, check_page(path, expect, query))
            if n == 0 and screenshot_png:
                screenshot(page_url(path), screenshot_png)
                out.write("     screenshot of the worked example: %s\n" % screenshot_png)
        path = os.path.join(work, "processor.html")
        with open(path, "wb") as f:
            f.write(build_page(template, PROCESSOR_LINES))
        report("text processor", _check_processor(parse_html(dump_dom(page_url(path)))))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return failed == 0


# --- command line ----------------------------------------------------------

def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0],
                                 formatter_class=argparse.RawDescriptionHelpFormatter,
                                 epilog="\n".join(__doc__.splitlines()[1:]))
    ap.add_argument("page", nargs="?", help="the page file to load")
    ap.add_argument("--expect", help="JSON file of the expected location and rows")
    ap.add_argument("--query", default="", help="text behind the page's file URL, such as '?/'")
    ap.add_argument("--dump", action="store_true", help="print what the page shows as JSON")
    ap.add_argument("--screenshot", metavar="PNG", help="write a screenshot of the page")
    ap.add_argument("--self-test", action="store_true")
    ap.add_argument("--template", default=DEFAULT_TEMPLATE, help="template for --self-test")
    args = ap.parse_args(argv)

    try:
        if args.self_test:
            return 0 if self_test(args.template, args.screenshot) else 1
        if not args.page or not (args.expect or args.dump or args.screenshot):
            ap.error("give --self-test, or a page with --expect, --dump or --screenshot")
        url = page_url(args.page, args.query)
        status = 0
        if args.screenshot:
            screenshot(url, args.screenshot)
        if args.expect or args.dump:
            actual = observe(parse_html(dump_dom(url)), url)
        if args.dump:
            header = actual["header"] or ""
            keep = ("class", "text", "href", "size", "date")
            json.dump({"location": header[len("Index of "):] if header.startswith("Index of ") else header,
                       "rows": [{k: r[k] for k in keep} for r in actual["rows"]]},
                      sys.stdout, ensure_ascii=False, indent=1)
            sys.stdout.write("\n")
        if args.expect:
            with open(args.expect, encoding="utf-8") as f:
                expect = json.load(f)
            diff = diff_views(expected_view(expect), actual)
            for line in diff:
                print(line)
            print("%s: %s" % (args.page, "differs" if diff else "as expected"))
            status = 1 if diff else 0
        return status
    except CheckError as e:
        sys.stderr.write("check_listing: %s\n" % e)
        return 2


if __name__ == "__main__":
    sys.exit(main())
