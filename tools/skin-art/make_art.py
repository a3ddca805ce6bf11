#!/usr/bin/env python3
"""Draws the pictures of both bundled skins: the ten frame bitmaps, the event and note icons and the
digit pictures of the day page.

Python 3 standard library for drawing and for the BMP files; ImageMagick `convert` turns drawings
into GIF and renders the digits from an installed font. The results are committed; the build never
runs this script. Run it from anywhere:

    python3 tools/skin-art/make_art.py
"""
import math
import os
import struct
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))


def rgb(text):
    text = text.lstrip("#")
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


# Frame and picture colours of each skin. The program draws the caption and status texts in the
# colours of the skin's "_skin.ini" (keys 010 to 014, dark by default), so Midnight's frame is dark
# under light texts; the body of its dialogs stays light for the toolkit's dark labels.
SKINS = {
    "default": {
        "border": "#aeb6c3", "bar": "#eceef2", "bar_hi": "#f4f5f8", "sep": "#d6dae1",
        "edge": "#eceef2", "body": "#f4f5f7", "glyph": "#5a6374", "close": "#c24f5d",
        "grip": "#b3bac6",
        "card": "#ffffff", "ink": "#1f2633", "accent": "#3e6fd0", "muted": "#8d95a3",
        "done": "#8d95a3", "note": "#d99a21", "note_bg": "#fff4dc",
        "digits_font": "URW-Gothic-Book", "digits_ink": "#1f2633",
    },
    "midnight": {
        "border": "#0b0f17", "bar": "#1b2230", "bar_hi": "#263042", "sep": "#0f141d",
        "edge": "#1b2230", "body": "#c9d2e0", "glyph": "#c9d2e0", "close": "#e06c75",
        "grip": "#4a566b",
        "card": "#1b2230", "ink": "#e2e7ef", "accent": "#8ab4f8", "muted": "#7c879a",
        "done": "#7c879a", "note": "#f0c060", "note_bg": "#3a3322",
        "digits_font": "DejaVu-Sans-ExtraLight", "digits_ink": "#e2e7ef",
    },
}

# ---------------------------------------------------------------------------------------------
# A tiny canvas with supersampled shapes.


class Canvas:
    def __init__(self, w, h, fill):
        self.w, self.h = w, h
        self.px = [[tuple(fill) for _ in range(w)] for _ in range(h)]

    def put(self, x, y, colour, alpha=1.0):
        if 0 <= x < self.w and 0 <= y < self.h and alpha > 0:
            old = self.px[y][x]
            self.px[y][x] = tuple(round(o + (c - o) * min(alpha, 1.0)) for o, c in zip(old, colour))

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.px[y][x] = tuple(colour)

    def shape(self, inside, colour, samples=4):
        """Paints every pixel by the share of its sub-samples for which inside(x, y) holds."""
        step = 1.0 / samples
        for y in range(self.h):
            for x in range(self.w):
                hits = 0
                for sy in range(samples):
                    for sx in range(samples):
                        if inside(x + (sx + 0.5) * step, y + (sy + 0.5) * step):
                            hits += 1
                if hits:
                    self.put(x, y, colour, hits / (samples * samples))

    def crop(self, x0, y0, x1, y1):
        c = Canvas(x1 - x0, y1 - y0, (0, 0, 0))
        c.px = [row[x0:x1] for row in self.px[y0:y1]]
        return c


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = 0.0 if dx == dy == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def stroke(points, width):
    """Inside test of a polyline drawn with round caps."""
    half = width / 2.0
    pairs = list(zip(points, points[1:]))
    return lambda x, y: any(seg_dist(x, y, a[0], a[1], b[0], b[1]) <= half for a, b in pairs)


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r, width):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) <= width / 2.0


def arc(cx, cy, r, width, a0, a1):
    """Ring segment between angles a0 and a1 (degrees, clockwise from the x axis, y down)."""
    def inside(x, y):
        if abs(math.hypot(x - cx, y - cy) - r) > width / 2.0:
            return False
        a = math.degrees(math.atan2(y - cy, x - cx)) % 360
        return (a0 <= a <= a1) if a0 <= a1 else (a >= a0 or a <= a1)
    return inside


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def rounded_outline(x0, y0, x1, y1, r, width):
    outer = rounded_rect(x0, y0, x1, y1, r)
    w = width
    inner = rounded_rect(x0 + w, y0 + w, x1 - w, y1 - w, max(0.0, r - w))
    return lambda x, y: outer(x, y) and not inner(x, y)


# ---------------------------------------------------------------------------------------------
# Files.


def write_bmp(path, canvas):
    """24-bit uncompressed BMP, rows bottom-up, each padded to 4 bytes."""
    row_size = (canvas.w * 3 + 3) & ~3
    data = bytearray()
    for row in reversed(canvas.px):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += b"\0" * (row_size - len(line))
        data += line
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, canvas.w, canvas.h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def write_ppm(path, canvas):
    with open(path, "wb") as f:
        f.write(b"P6 %d %d 255\n" % (canvas.w, canvas.h))
        for row in canvas.px:
            f.write(bytes(v for p in row for v in p))


def write_gif(path, canvas, transparent):
    """GIF through ImageMagick; pixels of exactly the transparent colour become see-through."""
    with tempfile.TemporaryDirectory() as tmp:
        ppm = os.path.join(tmp, "in.ppm")
        write_ppm(ppm, canvas)
        subprocess.run(["convert", ppm, "-transparent", "rgb(%d,%d,%d)" % transparent, path], check=True)


# ---------------------------------------------------------------------------------------------
# Frame bitmaps: a 20-pixel title strip, 6-pixel side edges and a 20-pixel status bar, which is
# what the main window leaves around its browser.

BAR = 20
EDGE = 6
B = 14  # button glyph size; Y = (BAR - B) / 2 + 1 puts them in rows 4..17


def bar_colour(c, y):
    """The title strip's colour in row y: a one-pixel highlight under the border, then flat."""
    if y == 0:
        return rgb(c["border"])
    if y == 1:
        return rgb(c["bar_hi"])
    if y == BAR - 1:
        return rgb(c["sep"])
    return rgb(c["bar"])


def title_strip(c, w):
    cv = Canvas(w, BAR, rgb(c["bar"]))
    for y in range(BAR):
        cv.rect(0, y, w, y + 1, bar_colour(c, y))
    return cv


def status_strip(c, w):
    cv = Canvas(w, BAR, rgb(c["bar"]))
    cv.rect(0, 0, w, 1, rgb(c["sep"]))
    cv.rect(0, 1, w, 2, rgb(c["bar_hi"]))
    cv.rect(0, BAR - 1, w, BAR, rgb(c["border"]))
    return cv


def frame(skin, c, out):
    border = rgb(c["border"])
    # tl: the corner holds the program's 15x15 animated icon, drawn centred in it.
    tl = title_strip(c, 24)
    tl.rect(0, 0, 1, BAR, border)
    write_bmp(os.path.join(out, "tl.bmp"), tl)
    top = title_strip(c, 16)
    write_bmp(os.path.join(out, "top.bmp"), top)
    tr = title_strip(c, EDGE)
    tr.rect(EDGE - 1, 0, EDGE, BAR, border)
    write_bmp(os.path.join(out, "tr.bmp"), tr)

    # The frame sizes its side strips by the height of left.bmp, so the edges are exactly as tall as
    # the corners; otherwise the strips would run into the status bar.
    left = Canvas(EDGE, BAR, rgb(c["edge"]))
    left.rect(0, 0, 1, BAR, border)
    left.rect(EDGE - 1, 0, EDGE, BAR, rgb(c["sep"]))
    write_bmp(os.path.join(out, "left.bmp"), left)
    right = Canvas(EDGE, BAR, rgb(c["edge"]))
    right.rect(EDGE - 1, 0, EDGE, BAR, border)
    right.rect(0, 0, 1, BAR, rgb(c["sep"]))
    write_bmp(os.path.join(out, "right.bmp"), right)

    write_bmp(os.path.join(out, "center.bmp"), Canvas(16, 16, rgb(c["body"])))

    ll = status_strip(c, EDGE)
    ll.rect(0, 0, 1, BAR, border)
    write_bmp(os.path.join(out, "ll.bmp"), ll)
    write_bmp(os.path.join(out, "low.bmp"), status_strip(c, 16))
    # lr: the lower-right corner carries a small grip over the 20 x 20 zone that resizes the window.
    lr = status_strip(c, BAR)
    lr.rect(BAR - 1, 0, BAR, BAR, border)
    grip = rgb(c["grip"])
    for gx, gy in ((15, 14), (15, 10), (11, 14), (15, 6), (11, 10), (7, 14)):
        lr.shape(disc(gx + 0.5, gy + 0.5, 1.1), grip)
    write_bmp(os.path.join(out, "lr.bmp"), lr)

    write_bmp(os.path.join(out, "buttons.bmp"), buttons(c))


def buttons(c):
    """Glyphs k*B..(k+1)*B: minimise, maximise, close, help; then the bar piece 4B..5B+2."""
    # The glyph row sits in title rows 4..17, so the picture repeats those rows of the strip.
    w = 5 * B + 2
    cv = Canvas(w, B, rgb(c["bar"]))
    for y in range(B):
        cv.rect(0, y, w, y + 1, bar_colour(c, y + 4))
    ink = rgb(c["glyph"])
    m = B / 2.0
    # minimise: a bar low in the cell
    cv.shape(stroke([(3.5, 10.0), (10.5, 10.0)], 1.6), ink)
    # maximise: a square outline
    x = B
    cv.shape(rounded_outline(x + 3.0, 3.0, x + 11.0, 11.0, 1.3, 1.4), ink)
    # close: a cross
    x = 2 * B
    cv.shape(stroke([(x + 3.8, 3.8), (x + 10.2, 10.2)], 1.6), rgb(c["close"]))
    cv.shape(stroke([(x + 10.2, 3.8), (x + 3.8, 10.2)], 1.6), rgb(c["close"]))
    # help: a question mark
    x = 3 * B
    cv.shape(arc(x + m, 5.4, 2.7, 1.5, 170, 60), ink)
    cv.shape(stroke([(x + m + 1.35, 7.75), (x + m, 8.9), (x + m, 9.3)], 1.5), ink)
    cv.shape(disc(x + m, 11.6, 0.95), ink)
    return cv


# ---------------------------------------------------------------------------------------------
# Event and note icons, drawn at twice the size the pages show them, on the card colour.

ICON = 32


def icon_event(c):
    cv = Canvas(ICON, ICON, rgb(c["card"]))
    cv.shape(disc(16, 16, 7.5), rgb(c["accent"]))
    return cv


def icon_ring(c):
    cv = Canvas(ICON, ICON, rgb(c["card"]))
    ink = rgb(c["accent"])
    # a bell: dome, flared rim and clapper
    dome = lambda x, y: (y <= 21.5 and ((x - 16) / 7.8) ** 2 + ((y - 14.5) / 9.0) ** 2 <= 1.0) or \
        (14.5 <= y <= 21.5 and abs(x - 16) <= 7.8 + (y - 14.5) * 0.35)
    cv.shape(dome, ink)
    cv.shape(rounded_rect(5.5, 20.5, 26.5, 23.5, 1.5), ink)
    cv.shape(disc(16, 26.2, 2.6), ink)
    cv.shape(disc(16, 5.6, 1.9), ink)
    return cv


def icon_off(c):
    cv = Canvas(ICON, ICON, rgb(c["card"]))
    ink = rgb(c["done"])
    cv.shape(ring(16, 16, 11.5, 2.6), ink)
    cv.shape(stroke([(10.5, 16.5), (14.3, 20.2), (21.8, 12.0)], 2.8), ink)
    return cv


def icon_note(c):
    cv = Canvas(ICON, ICON, rgb(c["card"]))
    cv.shape(rounded_rect(6, 4, 26, 28, 3.0), rgb(c["note"]))
    cv.shape(rounded_rect(8.4, 6.4, 23.6, 25.6, 1.6), rgb(c["note_bg"]))
    for y in (11.5, 16.0, 20.5):
        cv.shape(stroke([(11.5, y), (20.5 if y < 20 else 17.5, y)], 2.0), rgb(c["note"]))
    return cv


# ---------------------------------------------------------------------------------------------
# Digits 0..9 for the day page, rendered from a font at twice their shown height; all share one
# height and baseline so that any two of them line up.

def digits(c, out):
    font, ink, bg = c["digits_font"], c["digits_ink"], c["card"]
    size = 150
    boxes = {}
    with tempfile.TemporaryDirectory() as tmp:
        for d in range(10):
            png = os.path.join(tmp, "%d.png" % d)
            subprocess.run(["convert", "-background", bg, "-fill", ink, "-font", font, "-pointsize", str(size),
                            "label:%d" % d, png], check=True)
            geo = subprocess.run(["convert", png, "-fuzz", "2%", "-format", "%@", "info:"], check=True,
                                 capture_output=True, text=True).stdout.strip()
            wh, x, y = geo.split("+")[0], int(geo.split("+")[1]), int(geo.split("+")[2])
            w, h = (int(v) for v in wh.split("x"))
            boxes[d] = (png, x, y, w, h)
        top = min(b[2] for b in boxes.values())
        bottom = max(b[2] + b[4] for b in boxes.values())
        pad_y, pad_x = 4, 5
        for d, (png, x, y, w, h) in boxes.items():
            crop = "%dx%d+%d+%d" % (w + 2 * pad_x, bottom - top + 2 * pad_y, x - pad_x, top - pad_y)
            subprocess.run(["convert", png, "-crop", crop, "+repage", "-resize", "x104",
                            "-transparent", bg, os.path.join(out, "%d.gif" % d)], check=True)


def main():
    for skin, c in SKINS.items():
        out = os.path.join(ROOT, "skins", skin)
        os.makedirs(out, exist_ok=True)
        frame(skin, c, out)
        card = rgb(c["card"])
        write_gif(os.path.join(out, "event.gif"), icon_event(c), card)
        write_gif(os.path.join(out, "event_ring.gif"), icon_ring(c), card)
        write_gif(os.path.join(out, "event_off.gif"), icon_off(c), card)
        write_gif(os.path.join(out, "note.gif"), icon_note(c), card)
        digits(c, out)


if __name__ == "__main__":
    main()
