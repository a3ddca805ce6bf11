#!/usr/bin/env python3
"""Checks that make_templates.py reproduces the committed skin pages byte for byte.

A hand edit in skins/ or a template changed without rerunning the generator both make the shipped
skin drift from its sources; this catches either. Usage:

    python3 tools/skin-art/check_templates.py [SKINS_DIR]
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))


def main():
    skins = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "skins")
    with tempfile.TemporaryDirectory() as out:
        subprocess.run([sys.executable, os.path.join(HERE, "make_templates.py"), "--out", out], check=True)
        compared, stale = 0, []
        for dirpath, _, files in os.walk(out):
            for name in sorted(files):
                made = os.path.join(dirpath, name)
                rel = os.path.relpath(made, out)
                shipped = os.path.join(skins, rel)
                with open(made, "rb") as f:
                    want = f.read()
                try:
                    with open(shipped, "rb") as f:
                        have = f.read()
                except OSError:
                    have = None
                compared += 1
                if have != want:
                    stale.append(rel if have is not None else rel + " (missing)")
    if compared == 0:
        print("make_templates.py wrote nothing")
        return 1
    if stale:
        print("skins/ differs from what tools/skin-art/make_templates.py writes:")
        for rel in stale:
            print("  " + rel)
        print("Rerun the generator (or move the hand edit into templates/) and commit both.")
        return 1
    print("%d skin files match their sources" % compared)
    return 0


if __name__ == "__main__":
    sys.exit(main())
