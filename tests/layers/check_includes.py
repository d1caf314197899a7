#!/usr/bin/env python3
"""Fails when a source of a layer includes a header of a layer above its own.

Usage: check_includes.py SOURCE_ROOT LAYER... (bottom to top)
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')
SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")
# Above every layer: nothing in the library may lean on them.
OUTSIDE = ("tests", "bench", "examples")


def layer_of(root, including_dir, name, layers):
    """The layer folder an include names, or None when it is not ours."""
    top = name.split("/", 1)[0]
    if top in layers or top in OUTSIDE:
        return top
    # A name relative to the including file's own folder.
    path = os.path.normpath(os.path.join(including_dir, name))
    rel = os.path.relpath(path, root)
    if os.path.exists(path) and not rel.startswith(".."):
        top = rel.split(os.sep, 1)[0]
        if top in layers or top in OUTSIDE:
            return top
    return None


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    root = os.path.abspath(argv[1])
    layers = argv[2:]
    rank = {layer: k for k, layer in enumerate(layers)}
    for name in OUTSIDE:
        rank[name] = len(layers)
    bad = []
    checked = 0
    for layer in layers:
        folder = os.path.join(root, layer)
        if not os.path.isdir(folder):
            bad.append("%s: layer folder missing" % layer)
            continue
        for dirpath, dirnames, filenames in os.walk(folder):
            dirnames.sort()
            for filename in sorted(filenames):
                if not filename.endswith(SUFFIXES):
                    continue
                path = os.path.join(dirpath, filename)
                shown = os.path.relpath(path, root)
                checked += 1
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        name = m.group(1) or m.group(2)
                        target = layer_of(root, dirpath, name, layers)
                        if target is not None and rank[target] > rank[layer]:
                            bad.append('%s:%d: includes "%s" (%s is above %s)'
                                       % (shown, number, name, target, layer))
    if checked == 0:
        bad.append("no sources found under %s" % root)
    for b in bad:
        print(b)
    if bad:
        print("%d include(s) against the layer order %s" % (len(bad), " < ".join(layers)))
        return 1
    print("%d files: every include stays in its own layer or below" % checked)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
