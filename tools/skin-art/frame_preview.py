#!/usr/bin/env python3
"""Paints a skin's window frame around a page screenshot, the way the program lays out its main
window: title strip and corners from the top bitmaps, side edges, status bar, and the minimise,
help and close buttons taken from buttons.bmp. Needs ImageMagick `convert`.

    frame_preview.py SKIN_DIR PAGE_PNG OUT_PNG [CAPTION] [STATUS]
"""
import os
import subprocess
import sys


def size(path):
    out = subprocess.run(["convert", path, "-format", "%w %h", "info:"], check=True, capture_output=True,
                         text=True).stdout.split()
    return int(out[0]), int(out[1])


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    skin, page, out = sys.argv[1:4]
    caption = sys.argv[4] if len(sys.argv) > 4 else "Agendix"
    status = sys.argv[5] if len(sys.argv) > 5 else ""
    bmp = {n: os.path.join(skin, n + ".bmp") for n in
           ("tl", "top", "tr", "left", "center", "right", "ll", "low", "lr", "buttons")}
    dims = {n: size(p) for n, p in bmp.items()}
    pw, ph = size(page)
    # The browser sits at (6, 20); the window's client area is 12 wider and 40 taller.
    W, H = pw + 12, ph + 40
    tlw, tlh = dims["tl"]
    trw, trh = dims["tr"]
    lw, lh = dims["left"]
    rw = dims["right"][0]
    llw, llh = dims["ll"]
    lrw, lrh = dims["lr"]
    lowh = dims["low"][1]
    toph = dims["top"][1]
    bh = dims["buttons"][1]
    cmd = ["convert", "-size", "%dx%d" % (W, H), "tile:" + bmp["center"],
           page, "-geometry", "+6+20", "-composite",
           bmp["tl"], "-geometry", "+0+0", "-composite",
           bmp["tr"], "-geometry", "+%d+0" % (W - trw), "-composite",
           "(", "-size", "%dx%d" % (W - tlw - trw, toph), "tile:" + bmp["top"], ")",
           "-geometry", "+%d+0" % tlw, "-composite",
           "(", "-size", "%dx%d" % (W, lowh), "tile:" + bmp["low"], ")",
           "-geometry", "+0+%d" % (H - lowh), "-composite",
           bmp["ll"], "-geometry", "+0+%d" % (H - llh), "-composite",
           bmp["lr"], "-geometry", "+%d+%d" % (W - lrw, H - lrh), "-composite"]
    edge_h = H - lh - llh
    if edge_h > 0:
        cmd += ["(", "-size", "%dx%d" % (lw, edge_h), "tile:" + bmp["left"], ")",
                "-geometry", "+0+%d" % tlh, "-composite",
                "(", "-size", "%dx%d" % (rw, edge_h), "tile:" + bmp["right"], ")",
                "-geometry", "+%d+%d" % (W - rw, trh), "-composite"]
    # Buttons of the main window: minimise, close and help.
    y = (tlh - bh) // 2 + 1
    n = 3
    r = 5 + n * (bh + 2)
    cmd += ["(", bmp["buttons"], "-crop", "%dx%d+%d+0" % (bh + 2, bh, 4 * bh), "+repage",
            "-resize", "%dx%d!" % (r - 4, bh), ")", "-geometry", "+%d+%d" % (W - r, y), "-composite"]
    r -= 3
    for glyph in (3, 0, 2):  # help, minimise, close, left to right
        cmd += ["(", bmp["buttons"], "-crop", "%dx%d+%d+0" % (bh, bh, glyph * bh), "+repage", ")",
                "-geometry", "+%d+%d" % (W - r, y), "-composite"]
        r -= bh + 2
    cmd += ["-font", "DejaVu-Sans-Bold", "-pointsize", "9", "-fill", "#222222", "-gravity", "North",
            "-annotate", "+%d+%d" % ((tlw - trw) // 2, (toph - 12) // 2), caption,
            "-font", "DejaVu-Sans", "-gravity", "NorthWest", "-fill", "#000000",
            "-annotate", "+%d+%d" % (llw + 2, H - llh + (llh - 12) // 2), status, out]
    subprocess.run(cmd, check=True)


if __name__ == "__main__":
    main()
