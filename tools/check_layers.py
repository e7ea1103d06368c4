#!/usr/bin/env python3
"""Fails when a source file includes a folder above its own.

The layers, from the bottom: common, engine, catalogue and sequencer,
processor, library, panel, app. A file may include its own folder and any
folder below it; catalogue and sequencer, on the same floor, do not include
each other. tests/, tools/ and benchmarks/ may include anything.

    check_layers.py [ROOT]     check the tree at ROOT (default: this checkout)
    check_layers.py --self-test
"""
import pathlib
import re
import sys
import tempfile

RANK = {
    "common": 0,
    "engine": 1,
    "catalogue": 2,
    "sequencer": 2,
    "processor": 3,
    "library": 4,
    "panel": 5,
    "app": 6,
}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^/"]+)/')


def violations(root: pathlib.Path):
    found = []
    for folder, rank in RANK.items():
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp", ".c"):
                continue
            for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = match.group(1)
                if target not in RANK or target == folder:
                    continue
                if RANK[target] >= rank:
                    found.append(f"{path.relative_to(root)}:{number}: {folder} includes {target}/")
    return sorted(found)


def self_test():
    with tempfile.TemporaryDirectory() as temp:
        root = pathlib.Path(temp)
        (root / "engine").mkdir()
        (root / "processor").mkdir()
        (root / "catalogue").mkdir()
        (root / "processor" / "Fine.cpp").write_text('#include "engine/Voice.h"\n#include "processor/Own.h"\n')
        assert violations(root) == [], "a downward include is allowed"
        (root / "engine" / "Up.cpp").write_text('#include <vector>\n  #  include "processor/Thing.h"\n')
        (root / "catalogue" / "Side.h").write_text('#include "sequencer/Pattern.h"\n')
        found = violations(root)
        assert found == ["catalogue/Side.h:1: catalogue includes sequencer/",
                         "engine/Up.cpp:2: engine includes processor/"], found
    print("self-test passed")


def main():
    if sys.argv[1:] == ["--self-test"]:
        self_test()
        return 0
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    found = violations(root)
    for line in found:
        print(line, file=sys.stderr)
    if found:
        return 1
    print("no include goes upward")
    return 0


if __name__ == "__main__":
    sys.exit(main())
