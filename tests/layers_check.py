#!/usr/bin/env python3
"""The program's folders include one way: shell/ may use scheme/, engine/,
policy/ and base/; scheme/ may use engine/, policy/ and base/; engine/ may
use policy/ and base/; policy/ may use base/; base/ uses none of them. Fails,
naming the file, the line and the folder it reaches up to, where an include
runs up the layers."""

import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LAYERS = ["base", "policy", "engine", "scheme", "shell"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z]+)/')


def main():
    faults = []
    for rank, layer in enumerate(LAYERS):
        folder = os.path.join(ROOT, layer)
        for name in sorted(os.listdir(folder)):
            if not name.endswith((".cpp", ".h")):
                continue
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if m and m.group(1) in LAYERS and LAYERS.index(m.group(1)) > rank:
                        faults.append("%s/%s:%d includes %s/, a layer above %s/"
                                      % (layer, name, number, m.group(1), layer))
    for fault in faults:
        print("layers: " + fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
