"""The development engine adapter's log of scheme handler calls (set
DEV_ENGINE_REQUEST_LOG to a Windows path; lines "<ms> t<thread> h<handler>
<event> key=value..."), read back per handler: what the engine asked and
what the handler answered. It tells a request the handler left without an
answer from one the engine stopped asking about."""

import collections


class Handler:
    def __init__(self, name):
        self.name = name
        self.url = None
        self.range = None
        self.status = None
        self.length = None
        self.delivered = 0
        self.reads = 0
        self.inside = None        # the call into the handler that has not returned
        self.waiting = None       # the call whose cont the engine still waits for
        self.conts = set()        # the calls whose callback got a cont: "process", "read<n>"
        self.short = False        # read_response said "done" before the length
        self.cont_after_cancel = False
        self.cancelled = False
        self.released = False

    def faults(self):
        """What the handler still owes the engine, or did wrong; empty when
        every call had its answer."""
        out = []
        if self.inside:
            out.append("%s never returned" % self.inside)
        if self.waiting:
            out.append("%s answered 'later' and never called cont" % self.waiting)
        if self.short:
            out.append("ended at %d bytes of the %s announced" % (self.delivered, self.length))
        if self.cont_after_cancel:
            out.append("called cont after the engine's cancel")
        return out

    def summary(self):
        end = "released" if self.released else "held by the engine"
        return "%s range=%s status=%s length=%s delivered=%d reads=%d%s, %s%s" % (
            self.name, self.range, self.status, self.length, self.delivered, self.reads,
            ", cancelled" if self.cancelled else "", end,
            "".join("; " + f for f in self.faults()))


def parse(lines):
    """The handlers of the log, in the order they were made."""
    handlers = collections.OrderedDict()
    for line in lines:
        words = line.split()
        if len(words) < 4 or not words[2].startswith("h"):
            continue
        h = handlers.setdefault(words[2], Handler(words[2]))
        event = words[3]
        fields = dict(w.split("=", 1) for w in words[4:] if "=" in w)
        if event == "process_request":
            h.url, h.range = fields.get("url"), fields.get("range")
            h.inside = "process_request"
        elif event == "process_request-returned":
            h.inside = None
            # cont may come before the return (from inside the call) or after.
            if fields.get("rv") == "1" and "process" not in h.conts:
                h.waiting = "process_request"
        elif event == "get_response_headers":
            h.status = fields.get("status")
            h.length = int(fields.get("length", "-1"))
        elif event == "read_response":
            h.inside = "read_response %s" % fields.get("n")
        elif event == "read_response-returned":
            h.inside = None
            h.reads += 1
            got = int(fields.get("bytes_read", "0"))
            h.delivered += got
            if fields.get("rv") == "0":
                h.short = h.length is not None and 0 <= h.delivered < h.length
            elif got == 0 and "read" + fields.get("n", "") not in h.conts:
                h.waiting = "read_response %s" % fields.get("n")
        elif event == "cont":
            if h.cancelled:
                h.cont_after_cancel = True
            of = fields.get("of", "")
            h.conts.add(of)
            if h.waiting and h.waiting.replace("_request", "").replace("_response ", "") == of:
                h.waiting = None
        elif event == "cancel":
            # A cancelled request owes the engine nothing more.
            h.cancelled = True
            h.waiting = None
        elif event == "release":
            h.released = True
    return list(handlers.values())


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []


def report(lines, last=20):
    """For a failure message: the verdict, the statuses answered, a line for
    each handler still held or at fault, then the log's last lines."""
    handlers = parse(lines)
    faulty = [h for h in handlers if h.faults()]
    head = ("the handler left %d request(s) without an answer" % len(faulty) if faulty else
            "every call into the handler was answered (%d requests)" % len(handlers))
    # The requests that ended well say little; those still open, or faulty, all.
    shown = [h for h in handlers if h.faults() or not h.released]
    statuses = collections.Counter(h.status for h in handlers)
    return "\n".join([head, "statuses: %s" % ", ".join(
                          "%s x%d" % (k, n) for k, n in sorted(statuses.items(), key=str)),
                       "%d released without a fault; the others:"
                      % (len(handlers) - len(shown))] + [h.summary() for h in shown] +
                     ["-- last %d lines of the handler log --" % last] + lines[-last:])
