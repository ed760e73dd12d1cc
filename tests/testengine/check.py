#!/usr/bin/env python3
"""Checks the test engine (our libcef.dll) for one architecture.

    check.py --arch x86_64 --engine .../engine/libcef.dll
             --missing .../missing-export/libcef.dll
             --check .../check/testengine_check.exe --objdump OBJDUMP [--keep]

1. The export tables, read with objdump: the engine has exactly the 160
   names of engine/cef_exports.h, undecorated; the second build lacks
   cef_format_url_for_security_display and nothing else; neither needs a
   DLL of the compiler's runtime.
2. Under Wine (tests/winenv.py), testengine_check.exe misuses the engine on
   purpose, each way the engine is meant to catch (calls before
   cef_initialize and off the GUI thread, a second cef_initialize, a byte
   the settings must leave zero, a slot beyond a record's size field,
   strings and maps freed twice, re-entry of the pump, releases and calls of
   a record after its last release, records kept to the end); the engine
   starts the program again as its sub-process; then this script checks
   that the log reports each misuse, once, and nothing else went wrong.
3. The check program finds exactly the one missing export in the second
   build.
4. A call of a slot the engine leaves unfilled ends the process with code
   70 after a trap line naming the slot.
5. With TESTCEF_INITIALIZE_RESULT=0 the check program's start-up sees
   cef_initialize fail; the log of that run shows nothing started.

Exit code 0 when everything holds; the failures are listed otherwise.
"""

import argparse
import filecmp
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests"))

import winenv  # noqa: E402

OMITTED = "cef_format_url_for_security_display"
# winspool.drv: the engine asks it for the default printer when the reader
# prints, as the real engine does through its own import.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "shell32.dll", "msvcrt.dll",
               "advapi32.dll", "winspool.drv"}

LINE = re.compile(r'^(\d+) (gui|engine|other) ([a-z][a-z0-9-]*)((?: [a-z_][a-z0-9_]*=(?:"(?:[^"\\]|\\.)*"|[^ "]*))*)$')
PAIR = re.compile(r' ([a-z_][a-z0-9_]*)=("(?:[^"\\]|\\.)*"|[^ "]*)')

failures = []


def expect(ok, what):
    if not ok:
        failures.append(what)
    return ok


def required_exports():
    text = open(os.path.join(ROOT, "engine", "cef_exports.h")).read()
    return re.findall(r"X\(([a-z0-9_]+)[,)]", text)


def pe_tables(objdump, path):
    out = subprocess.run([objdump, "-p", path], check=True, stdout=subprocess.PIPE,
                         text=True).stdout
    exports, imports, in_names = [], [], False
    for line in out.splitlines():
        if "[Ordinal/Name Pointer] Table" in line:
            in_names = True
            continue
        if in_names:
            m = re.match(r"\s*\[\s*\d+\]\s+(\S+)", line)
            if m:
                exports.append(m.group(1))
                continue
            in_names = False
        m = re.match(r"\s*DLL Name: (\S+)", line)
        if m:
            imports.append(m.group(1).lower())
    return exports, imports


def check_tables(args):
    beside = os.path.join(os.path.dirname(args.check), "libcef.dll")
    expect(os.path.isfile(beside) and filecmp.cmp(beside, args.engine, shallow=False),
           "the check program's folder holds the engine")
    names = required_exports()
    expect(len(names) == 160, "cef_exports.h lists %d names" % len(names))
    for path, want in ((args.engine, set(names)), (args.missing, set(names) - {OMITTED})):
        exports, imports = pe_tables(args.objdump, path)
        expect(set(exports) == want and len(exports) == len(want),
               "%s exports: extra %s, missing %s" % (
                   path, sorted(set(exports) - want), sorted(want - set(exports))))
        expect(set(imports) <= SYSTEM_DLLS, "%s imports %s" % (path, imports))
    _, imports = pe_tables(args.objdump, args.check)
    expect(set(imports) <= SYSTEM_DLLS, "check program imports %s" % imports)


def unescape(value):
    if not value.startswith('"'):
        return value
    out, i, s = [], 0, value[1:-1]
    while i < len(s):
        c = s[i]
        if c == "\\":
            n = s[i + 1]
            if n in 'x':
                out.append(chr(int(s[i + 2:i + 4], 16)))
                i += 4
                continue
            if n == 'u':
                out.append("\\u" + s[i + 2:i + 6])
                i += 6
                continue
            out.append({"n": "\n", "r": "\r", "t": "\t"}.get(n, n))
            i += 2
            continue
        out.append(c)
        i += 1
    return "".join(out)


def parse_log(path):
    entries = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f.read().split("\n")[:-1], 1):
            m = LINE.match(line)
            if not expect(m, "log line %d malformed: %r" % (number, line)):
                continue
            keys = {k: unescape(v) for k, v in PAIR.findall(m.group(4))}
            entries.append((int(m.group(1)), m.group(2), m.group(3), keys))
    return entries


def pick(entries, event, proc=None, **want):
    return [e for e in entries if e[2] == event and (proc is None or e[0] == proc)
            and all(e[3].get(k) == str(v) for k, v in want.items())]


def one(entries, event, proc=None, **want):
    found = pick(entries, event, proc, **want)
    expect(len(found) == 1, "one %s %s (process %s), found %d" % (event, want, proc,
                                                                  len(found)))
    return found[0] if found else (0, "", event, {})


def check_log(entries, arch):
    """The misuse run: each misuse reported once, the rest as usual."""
    attaches = pick(entries, "attach")
    expect(len(attaches) == 2, "two processes attached, got %d" % len(attaches))
    parent = [e[0] for e in attaches if "--type=" not in e[3]["cmdline"]]
    child = [e[0] for e in attaches if "--type=renderer" in e[3]["cmdline"]]
    if not (expect(len(parent) == 1 and len(child) == 1, "one program, one sub-process")):
        return
    parent, child = parent[0], child[0]

    # The browser process, in the order of the misuses.
    one(entries, "work-outside-engine", parent, function="cef_do_message_loop_work")
    e = one(entries, "execute-process", parent)
    for k, v in (("instance", "1"), ("instance_is_exe", "1"), ("app", "1"),
                 ("sandbox", "0"), ("subprocess", "0"), ("type", "")):
        expect(e[3].get(k) == v, "execute-process %s=%s: %s" % (k, v, e[3]))
    expect(e[1] == "gui", "execute-process on the gui thread")
    one(entries, "execute-process-result", parent, result=-1)
    settings = one(entries, "settings", parent)[3]
    size = "336" if arch == "x86_64" else "192"
    for k, v in settings.items():
        want = {"size": size, "log_severity": "99", "background_color": "0x0",
                "no_sandbox": "1", "other_nonzero_bytes": "1"}.get(k)
        if want is None:
            want = "0" if not settings[k] == "" else ""
        expect(v == want, "settings %s=%r" % (k, v))
    expect(len(settings) == 27, "every settings field logged (%d)" % len(settings))
    one(entries, "command-line-processing", parent, where="initialize", called=1,
        command_line_released=1, process_type="")
    one(entries, "custom-schemes", parent, where="initialize", called=1, schemes=1,
        registrar_released=1)
    for name in ("get_browser_process_handler", "get_resource_bundle_handler"):
        one(entries, "app-handler", parent, where="initialize", name=name, called=1, null=1)
    # Beyond the app record's size field: not read, though set.
    one(entries, "app-handler", parent, where="initialize",
        name="get_render_process_handler", called=0)
    started = one(entries, "child-started", parent)
    expect(started[3].get("pid") == str(child), "the sub-process is the one started")
    one(entries, "initialize-result", parent, result=1)
    one(entries, "initialize-again", parent)
    one(entries, "app-released", parent, where="initialize-again", deleted=0)
    wrong = one(entries, "wrong-thread", parent, function="cef_do_message_loop_work")
    expect(wrong[1] == "other", "the pump off the gui thread: %s" % (wrong,))
    one(entries, "create-browser-failed", parent, browser=1, reason="wrong-thread")
    one(entries, "client-released", parent, browser=1, where="failed", deleted=0)
    one(entries, "browser-created", parent, browser=2)
    bad = pick(entries, "bad-free", parent)
    expect(sorted(b[3]["kind"] for b in bad) == ["multimap", "utf16"],
           "the string and the map freed twice: %s" % bad)
    one(entries, "bad-multimap", parent, function="cef_string_multimap_size")
    one(entries, "window-destroyed", parent, browser=2)
    one(entries, "reentered", parent, depth=2)
    one(entries, "client-released", parent, browser=2, where="pump", deleted=0)
    one(entries, "over-release", parent, obj="browser", browser=2)
    one(entries, "call-after-release", parent, obj="browser", browser=2,
        method="get_identifier")
    one(entries, "add-ref-after-free", parent, obj="browser", browser=2)
    one(entries, "app-released", parent, where="shutdown", deleted=0)
    one(entries, "leak", parent, obj="frame", browser=2, refs=1)
    one(entries, "leak", parent, obj="browser", browser=2, refs=1)
    one(entries, "leak", parent, obj="multimap", count=1)
    one(entries, "child-exit", parent, pid=child, code=0)
    one(entries, "shutdown-done", parent, leaks=3)
    one(entries, "detach", parent, reason="freelibrary", shutdown=1)
    expect(not pick(entries, "trap"), "no trap in the misuse run")

    # The sub-process.
    e = one(entries, "execute-process", child)
    for k, v in (("subprocess", "1"), ("type", "renderer"), ("app", "1"), ("sandbox", "0")):
        expect(e[3].get(k) == v, "sub-process execute-process %s=%s" % (k, v))
    one(entries, "command-line-processing", child, where="execute-process",
        process_type="renderer", called=1, command_line_released=1)
    one(entries, "add-custom-scheme", child, name="local", is_standard=1, is_local=1,
        is_display_isolated=0, where="execute-process")
    one(entries, "custom-schemes", child, registrar_released=1)
    one(entries, "app-handler", child, name="get_render_process_handler", called=0)
    one(entries, "execute-process-result", child, result=7)
    one(entries, "app-released", child, where="execute-process", deleted=0)
    one(entries, "detach", child, reason="freelibrary", shutdown=0)
    expect(not pick(entries, "initialize", child) and not pick(entries, "commands", child),
           "the sub-process neither initialises nor reads commands")


def check_trap(entries):
    traps = pick(entries, "trap")
    expect([t[3] for t in traps] == [{"obj": "command-line", "id": traps[0][3].get("id"),
                                      "slot": "is_valid"}] if traps else False,
           "one trap, the command line's is_valid: %s" % traps)
    expect(not pick(entries, "command-line-processing"), "nothing after the trap")


def winpath(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run_wine(session, argv, env, timeout):
    """Exit code and output of a Windows program. The output goes through a
    file: Wine's desktop process inherits a pipe and would keep it open."""
    out_path = os.path.join(session.tmp, "output.txt")
    with open(out_path, "w") as out:
        try:
            code = session.run(["wine"] + argv, env=env, timeout=timeout,
                               stdout=out, stderr=subprocess.STDOUT).returncode
        except subprocess.TimeoutExpired:
            code = "timeout after %d s" % timeout
    return code, open(out_path, errors="replace").read()


def run_mode(session, args, env, mode, want_code, check, **extra_env):
    """Runs the check program in one mode with a log of its own; checks its
    exit code, then its log with check. Returns the log's path."""
    log = os.path.join(session.tmp, mode + ".log")
    code, out = run_wine(session, [args.check, mode],
                         dict(env, TESTCEF_LOG=winpath(log), **extra_env), 300)
    expect(code == want_code, "testengine_check %s: exit %s (%s wanted)\n%s"
           % (mode, code, want_code, out))
    if expect(os.path.exists(log), "no log of the %s run" % mode):
        check(parse_log(log))
        if args.keep:
            print("log:", log)
    return log


def run_checks(args):
    with winenv.WineSession(keep=args.keep) as s:
        log = run_mode(s, args, s.env, "misuse", 0, lambda e: check_log(e, args.arch))
        env = dict(s.env, TESTCEF_LOG=winpath(log))
        code, out = run_wine(s, [args.check, "exports", winpath(args.missing)], env, 120)
        expect(code == 1 and "missing " + OMITTED in out,
               "the second build lacks exactly %s: %s" % (OMITTED, out))
        # That run left the library loaded: its detach comes from the exit.
        last = parse_log(log)[-2:]
        expect([e[2] for e in last] == ["attach", "detach"] and last[0][0] == last[1][0]
               and last[0][3]["module"].endswith("missing-export\\libcef.dll")
               and last[1][3] == {"reason": "exit", "shutdown": "0", "initialized": "0"},
               "detach at process exit: %s" % last)
        run_mode(s, args, s.env, "trap", 70, check_trap, TESTCEF_NO_CHILD="1")
        run_mode(s, args, s.env, "initfail", 0, check_failed_start,
                 TESTCEF_INITIALIZE_RESULT="0")


def check_failed_start(entries):
    events = [e[2] for e in entries]
    expect(events == ["attach", "execute-process", "execute-process-result", "app-released",
                      "initialize", "settings", "app-released", "initialize-result",
                      "shutdown", "detach"],
           "a failed cef_initialize starts nothing: %s" % events)
    one(entries, "app-released", where="initialize-failed", deleted=0)
    one(entries, "initialize-result", result=0)
    one(entries, "shutdown", initialized=0, again=0)
    one(entries, "detach", reason="freelibrary", shutdown=0, initialized=0)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--arch", required=True, choices=("x86_64", "i686"))
    ap.add_argument("--engine", required=True)
    ap.add_argument("--missing", required=True)
    ap.add_argument("--check", required=True)
    ap.add_argument("--objdump", required=True)
    ap.add_argument("--keep", action="store_true", help="keep the Wine prefix and the log")
    args = ap.parse_args()
    check_tables(args)
    run_checks(args)
    for f in failures:
        print("FAIL:", f)
    print("%s: %d failure(s)" % ("PASS" if not failures else "FAIL", len(failures)))
    return 0 if not failures else 1


if __name__ == "__main__":
    sys.exit(main())
