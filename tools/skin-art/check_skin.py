#!/usr/bin/env python3
"""Checks a skin folder before it is packed: the entries the organiser needs, the page-size keys,
the description, the frame bitmaps, and a few slips that silently break a page.

    check_skin.py SKIN_DIR...

Prints one line per problem and exits 1 when there was any.
"""
import os
import re
import struct
import sys

PAGES = {"month.htm", "year.htm", "week.htm", "day.htm", "address.htm"}
ITEMS = {"week_event.htm", "bd-week.htm", "day_event.htm", "bd-day.htm", "address_letter.htm",
         "address_body.htm"}
PICTURES = ["event.gif", "event_ring.gif", "event_off.gif", "note.gif"] + ["%d.gif" % d for d in range(10)]
BITMAPS = ["tl", "top", "tr", "left", "center", "right", "ll", "low", "lr", "buttons"]
# Links every page offers.
EVERYWHERE = ["$DAY_NOW$", "$WEEK_NOW$", "$MONTH_NOW$", "$YEAR_NOW$", "$ADDRESS$", "$PRINT$", "$OPTIONS$"]
NEEDED = {
    "month.htm": ["$MONTH$", "$P_MONTH", "$N_MONTH", "$C_YEAR", "$C_WEEK", "$C_DAY"],
    "year.htm": ["$YEAR$", "$P_YEAR", "$N_YEAR", "$C_MONTH,"],
    "week.htm": ["$WEEKNR$", "$P_WEEK", "$N_WEEK", "$C_MONTH", "$C_DAY"] + ["<!--DAY%d-->" % n for n in range(1, 8)],
    "day.htm": ["$DAY1$", "$DAY2$", "<!--start events-->", "<!--start note-->", "<!--bday -->", "$C_CWEEK",
                "$C_CMONTH", "$C_EVENT_NEW", "$C_EVENT_DELALL", "$C_NOTE_MOD", "$C_NOTE_DEL"],
    "address.htm": ["<!--START-->", "$C_ADD_ADDRESS$"],
    "week_event.htm": ["$EVENT", "$ID$", "$ICON$", "$TIME$", "$EVENT_TITLE$"],
    "day_event.htm": ["$EVENT", "$ID$", "$ICON$", "$TIME$", "$EVENT_TITLE$"],
    "bd-week.htm": ["$ID_RECORD$", "$BDAY_NAME$"],
    "bd-day.htm": ["$ID_RECORD$", "$BDAY_NAME$"],
    "address_letter.htm": ["$LETTER$"],
    "address_body.htm": ["$C_EDIT_ADDR", "$ID_RECORD$", "$NAME$"],
}


def bmp_info(path):
    with open(path, "rb") as f:
        head = f.read(54)
    if len(head) < 54 or head[:2] != b"BM":
        return None
    w, h = struct.unpack("<ii", head[18:26])
    bpp, = struct.unpack("<H", head[28:30])
    comp, = struct.unpack("<I", head[30:34])
    return w, abs(h), bpp, comp


def check(folder):
    problems = []

    def say(text):
        problems.append("%s: %s" % (folder, text))

    names = os.listdir(folder)
    for n in names:
        if os.path.isdir(os.path.join(folder, n)):
            say("%s is a folder; a skin folder must be flat" % n)
        if n != n.lower() and not n.startswith("_"):
            say("%s is unpacked as %s; pages name it in lower case" % (n, n.lower()))
    for n in sorted(PAGES | ITEMS) + PICTURES + [b + ".bmp" for b in BITMAPS] + ["_skin.ini"]:
        if n not in names:
            say("%s is missing" % n)

    for n in sorted(PAGES | ITEMS):
        path = os.path.join(folder, n)
        if not os.path.exists(path):
            continue
        raw = open(path, "rb").read()
        try:
            text = raw.decode("utf-8")
        except UnicodeDecodeError:
            say("%s is not UTF-8" % n)
            continue
        for want in NEEDED.get(n, []):
            if want not in text:
                say("%s lacks %s" % (n, want))
        if n in PAGES:
            if 'charset="utf-8"' not in text.lower() and "charset=utf-8" not in text.lower():
                say("%s declares no UTF-8 charset" % n)
            for want in EVERYWHERE:
                if want not in text:
                    say("%s has no %s link" % (n, want))
            keys = {"xsize=": 0, "ysize=": 0}
            for line in text.splitlines():
                low = line.lower()
                for k in keys:
                    if k in low:
                        keys[k] += 1
                        digits = re.findall(r"\d+", line)
                        if len(digits) != 1:
                            say("%s: the line with %s must hold one number and no other digits: %r" % (n, k, line))
                if "xsize=" in low and "ysize=" in low:
                    say("%s: xsize= and ysize= share a line" % n)
            for k, count in keys.items():
                if count == 0:
                    say("%s has no %s key" % (n, k))
        for m in re.finditer(r"<(script|style)\b.*?</\1>", text, re.S | re.I):
            if "$" in m.group(0):
                say("%s: a '$' inside <%s> may be taken for a placeholder" % (n, m.group(1)))
        for m in re.finditer(r"""(?:src|href)\s*=\s*["']?(?:https?:|//)""", text, re.I):
            say("%s refers to the network (%s...); skins must be self-contained" % (n, m.group(0)))
        if re.search(r"@import|url\(\s*['\"]?https?:", text, re.I):
            say("%s loads a style or font from outside" % n)

    ini = os.path.join(folder, "_skin.ini")
    if os.path.exists(ini):
        raw = open(ini, "rb").read()
        if b"\n" in raw.replace(b"\r\n", b""):
            say("_skin.ini lines must end in CR LF")
        keys = {}
        for line in raw.decode("latin-1").splitlines():
            if len(line) > 4:
                if not line[:3].isdigit():
                    say("_skin.ini: line without a three-digit key: %r" % line)
                    continue
                keys[line[:3]] = line[4:]
        for k in ("000", "001", "002", "003", "004", "007", "008"):
            if k not in keys:
                say("_skin.ini has no key %s" % k)
        if "000" in keys and not keys["000"].lstrip("-").isdigit():
            say("_skin.ini: 000 must be a whole number")
        if "003" in keys and (not keys["003"].isdigit() or int(keys["003"]) > 100):
            say("_skin.ini: 003 must be digits no greater than 100 (this program is version 1.00)")
        if "007" in keys and not re.fullmatch(r"\d\d/\d\d/\d\d\d\d", keys["007"]):
            say("_skin.ini: 007 must be a date written dd/mm/yyyy")
        if "008" in keys and not re.match(r"\d+", keys["008"]):
            say("_skin.ini: 008 must start with a language number")

    sizes = {}
    for b in BITMAPS:
        path = os.path.join(folder, b + ".bmp")
        if not os.path.exists(path):
            continue
        info = bmp_info(path)
        if info is None:
            say("%s.bmp is not a BMP file" % b)
            continue
        w, h, bpp, comp = info
        if bpp != 24 or comp != 0:
            say("%s.bmp should be an uncompressed 24-bit BMP (it has %d bits)" % (b, bpp))
        if w == 0 or h == 0:
            say("%s.bmp is empty" % b)
        sizes[b] = (w, h)
    if "buttons" in sizes:
        w, h = sizes["buttons"]
        if w < 5 * h + 2:
            say("buttons.bmp must be at least 5 x its height + 2 = %d pixels wide" % (5 * h + 2))
        if "tl" in sizes and h > sizes["tl"][1]:
            say("the button glyphs are taller than tl.bmp, the title strip")
    if "left" in sizes and "tl" in sizes and sizes["left"][1] != sizes["tl"][1]:
        say("left.bmp should be as tall as tl.bmp, or the side edges miss or overlap the status bar")
    if "right" in sizes and "tr" in sizes and sizes["right"][1] != sizes["tr"][1]:
        say("right.bmp should be as tall as tr.bmp")
    if "ll" in sizes and "low" in sizes and sizes["ll"][1] != sizes["low"][1]:
        say("ll.bmp and low.bmp should be equally tall")
    return problems


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    problems = [p for folder in sys.argv[1:] for p in check(folder)]
    for p in problems:
        print(p)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
