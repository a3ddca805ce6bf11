#!/usr/bin/env python3
"""Writes the page templates of the bundled skins from the sources in templates/.

The two skins share their layout and differ in palette; the sources hold "@@name@@" markers that
this script expands. Each skin comes in English (skins/default, skins/midnight) and in Italian
(skins/default-it, skins/midnight-it): the Italian pages are the English ones with their words
translated (WORDS below), and the Italian folders take their pictures from the English ones
(make_art.py draws those; run it first). Run it after editing a source, then commit the skins it rewrote:

    python3 tools/skin-art/make_templates.py

--out FOLDER writes the skin folders under FOLDER in place of skins/ (the check that the committed
skins match their sources writes into a scratch folder).
"""
import argparse
import os
import re
import shutil

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))

TEMPLATES = ["month.htm", "year.htm", "week.htm", "week_event.htm", "bd-week.htm", "day.htm",
             "day_event.htm", "bd-day.htm", "address.htm", "address_letter.htm", "address_body.htm"]

PALETTES = {
    "default": {
        "bg": "#f4f5f7", "bar": "#ffffff", "card": "#ffffff", "line": "#e3e6eb",
        "text": "#1f2633", "soft": "#596273", "muted": "#8d95a3", "faint": "#c3c8d0",
        "accent": "#3e6fd0", "accent-ink": "#ffffff", "accent-soft": "#e7eefb",
        "we": "#c24f5d", "we-bg": "#fbf3f4", "hover": "#edf0f5", "shadow": "rgba(40,60,110,.25)",
        "bday": "#b5542f", "bday-bg": "#fdf1e9",
    },
    "midnight": {
        "bg": "#141923", "bar": "#1a202c", "card": "#1b2230", "line": "#283143",
        "text": "#e2e7ef", "soft": "#aab3c2", "muted": "#7c879a", "faint": "#465064",
        "accent": "#8ab4f8", "accent-ink": "#0f1624", "accent-soft": "#24324a",
        "we": "#f0959d", "we-bg": "#191b26", "hover": "#242c3c", "shadow": "rgba(0,0,0,.45)",
        "bday": "#f3b27a", "bday-bg": "#2a2420",
    },
}

ICONS = {
    "left": '<path d="M10 3.5 5.5 8l4.5 4.5"/>',
    "right": '<path d="M6 3.5 10.5 8 6 12.5"/>',
    "contacts": '<circle cx="8" cy="5.6" r="2.6"/><path d="M2.8 13.6c.8-2.6 2.8-4 5.2-4s4.4 1.4 5.2 4"/>',
    "print": '<path d="M4.5 5.8V2.5h7v3.3"/><rect x="1.8" y="5.8" width="12.4" height="5.6" rx="1.3"/>'
             '<path d="M4.5 9.6h7v3.9h-7z"/>',
    "skins": '<path d="M8 1.9a6.1 6.1 0 1 0 0 12.2c.9 0 1.5-.6 1.5-1.4 0-.9-.8-1.2-.8-2 0-.7.6-1.3 1.3-1.3h1.9'
             'a2.2 2.2 0 0 0 2.2-2.2C14.1 4.3 11.4 1.9 8 1.9z"/><circle cx="4.9" cy="7.6" r=".7"/>'
             '<circle cx="6.9" cy="4.9" r=".7"/><circle cx="10.2" cy="5" r=".7"/>',
    "plus": '<path d="M8 3.5v9M3.5 8h9"/>',
    "trash": '<path d="M2.8 4.4h10.4M6.3 4.4V2.8h3.4v1.6M4.3 4.4l.6 8.8h6.2l.6-8.8"/>',
    "pencil": '<path d="M2.8 13.2l.6-2.9 7.3-7.3 2.3 2.3-7.3 7.3z"/><path d="M9.4 4.3l2.3 2.3"/>',
    "cake": '<path d="M2.5 13.8h11M3.5 13.8V8.8h9v5M3.5 11c1.5 1 3 1 4.5 0s3-1 4.5 0M8 8.8V6.6"/>'
            '<path d="M8 4.6c-.9-.7-.4-1.8 0-2.4.4.6.9 1.7 0 2.4z"/>',
    "week": '<rect x="2" y="3" width="12" height="10.5" rx="1.6"/><path d="M2 6.5h12M5 1.8v2.4M11 1.8v2.4M4.5 9.5h7"/>',
    "month": '<rect x="2" y="3" width="12" height="10.5" rx="1.6"/><path d="M2 6.5h12M5 1.8v2.4M11 1.8v2.4"/>'
             '<path d="M5 9h.01M8 9h.01M11 9h.01M5 11.4h.01M8 11.4h.01"/>',
}

# The description of each skin, written as "_skin.ini" with CR LF line ends.
DESCRIPTIONS = {
    "default": ["000=1001", "001=Daylight", "002=Agendix", "003=100", "004=100",
                "005=skins@agendix.example", "006=https://agendix.example/skins", "007=12/12/2026", "008=9"],
    "midnight": ["000=1002", "001=Midnight", "002=Agendix", "003=100", "004=100",
                 "005=skins@agendix.example", "006=https://agendix.example/skins", "007=12/12/2026", "008=9",
                 # light caption and status texts on the dark frame; the dialogs' body stays light
                 "010=#e2e7ef", "011=#7c879a", "012=#f0c060", "013=#c9d2e0", "014=#1b2230"],
}

# Each skin folder: (palette and pictures, language). The Italian variants carry the code 16
# (Italian) in key 008 of their description, the English ones 9 (English).
VARIANTS = {"default": ("default", "en"), "default-it": ("default", "it"),
            "midnight": ("midnight", "en"), "midnight-it": ("midnight", "it")}
LANGUAGE_CODES = {"en": "9", "it": "16"}
IDENTITIES = {"default-it": "1003", "midnight-it": "1004"}

# The words of the pages in Italian: tooltips, headings, button words and the texts of empty
# lists. Replaced where they stand as a title="...", as an element's whole text, or as a CSS
# content text.
WORDS = [
    ("Day", "Giorno"), ("Today", "Oggi"), ("Week", "Settimana"), ("This week", "Questa settimana"),
    ("Month", "Mese"), ("This month", "Questo mese"), ("Year", "Anno"), ("This year", "Quest'anno"),
    ("Address book", "Rubrica"), ("Print this page", "Stampa questa pagina"), ("Skins", "Skin"),
    ("Show this week", "Mostra questa settimana"), ("Open this day", "Apri questo giorno"),
    ("Show the month", "Mostra il mese"), ("Open the contact", "Apri il contatto"),
    ("Edit the notes", "Modifica le note"), ("Show the whole year", "Mostra tutto l'anno"),
    ("Previous year", "Anno precedente"), ("Previous week", "Settimana precedente"),
    ("Previous month", "Mese precedente"), ("Previous day", "Giorno precedente"),
    ("Next year", "Anno successivo"), ("Next week", "Settimana successiva"),
    ("Next month", "Mese successivo"), ("Next day", "Giorno successivo"),
    ("Delete the notes", "Cancella le note"),
    ("Delete every event of this day", "Cancella tutti gli eventi del giorno"),
    ("Birthday", "Compleanno"), ("Add an event to this day", "Aggiungi un evento al giorno"),
    ("Add a contact", "Aggiungi un contatto"), ("Notes", "Note"), ("Events", "Eventi"),
    ("Contacts", "Contatti"), ("New", "Nuovo"), ("Clear", "Svuota"), ("Edit", "Modifica"),
    ("Delete", "Elimina"),
    ("The address book is empty. Add a contact with the button above.",
     "La rubrica è vuota. Aggiungi un contatto con il pulsante qui sopra."),
    ("Nothing planned.", "Niente in programma."),
    ("No notes for this day. Click to write one.",
     "Nessuna nota per questo giorno. Fai clic per scriverne una."),
]


def translate(text, language):
    if language == "en":
        return text
    for english, italian in WORDS:
        for form in ('title="%s"', '>%s<', 'content:"%s"'):
            text = text.replace(form % english, form % italian)
    text = text.replace('counter(more) " more"', 'counter(more) " altri"')
    return text.replace('<html lang="en">', '<html lang="%s">' % language)


TABS = [("day", "$DAY_NOW$", "Day", "Today"), ("week", "$WEEK_NOW$", "Week", "This week"),
        ("month", "$MONTH_NOW$", "Month", "This month"), ("year", "$YEAR_NOW$", "Year", "This year")]


def icon(name):
    return '<svg viewBox="0 0 16 16" aria-hidden="true">' + ICONS[name] + "</svg>"


def tabs(current):
    lines = ['<nav class="tabs">']
    for key, command, label, hint in TABS:
        on = " on" if key == current else ""
        lines.append('<a class="tab%s" href="%s" title="%s">%s</a>' % (on, command, hint, label))
    lines.append('<span class="gap"></span>')
    on = " on" if current == "address" else ""
    lines.append('<a class="ico%s" href="$ADDRESS$" title="Address book">%s</a>' % (on, icon("contacts")))
    lines.append('<a class="ico" href="$PRINT$" title="Print this page">%s</a>' % icon("print"))
    lines.append('<a class="ico" href="$OPTIONS$" title="Skins">%s</a>' % icon("skins"))
    lines.append("</nav>")
    return "\n".join(lines)


def month_rows():
    # One link per line: the month generator rewrites each link on its own.
    out = []
    for r in range(1, 7):
        out.append("<tr>")
        out.append('<td class="wk"><a href="$C_WEEK,$WEEK%d_,$YEAR_,x" title="Show this week">$%d0_</a></td>'
                   % (r, r))
        for c in range(1, 8):
            cls = ' class="we"' if c >= 6 else ""
            out.append('<td%s><a href="$C_DAY,rc%d%d,x">$%d%d_</a></td>' % (cls, r, c, r, c))
        out.append("</tr>")
    return "\n".join(out)


def week_days():
    # The week generator fills only the first day link of a line, and drops the one character in
    # front of it (the blank after the opening quote).
    out = []
    for n in range(1, 8):
        cls = "wd we" if n >= 6 else "wd"
        out.append('<section class="%s">' % cls)
        out.append('<a class="date" href=" $C_DAY,$GMA%d$,x" title="Open this day">'
                   '<span class="dn">$D%d_</span><span class="dw">$DW%d_</span></a>' % (n, n, n))
        # The link after the items stays hidden until a day holds more than fits its row: then it
        # counts the items folded away and leads to the day. It stands on a line of its own so
        # that the generator fills its day too.
        out.append('<div class="items"><!--DAY%d-->' % n)
        out.append('<a class="more" href=" $C_DAY,$GMA%d$,x" title="Open this day"></a></div>' % n)
        out.append("</section>")
    return "\n".join(out)


def palette(name):
    body = ";".join("--%s:%s" % kv for kv in PALETTES[name].items())
    return ":root{" + body + "}"


def expand(text, skin):
    base = open(os.path.join(HERE, "templates", "base.css"), encoding="utf-8").read().strip()

    def one(match):
        key = match.group(1)
        if key == "palette":
            return palette(skin)
        if key == "base":
            return base
        if key == "rows":
            return month_rows()
        if key == "weekdays":
            return week_days()
        if key.startswith("tabs:"):
            return tabs(key[5:])
        if key.startswith("icon:"):
            return icon(key[5:])
        raise SystemExit("unknown marker @@%s@@" % key)

    return re.sub(r"@@([a-z:_-]+)@@", one, text)


def main():
    parser = argparse.ArgumentParser(description="Writes the page templates of both bundled skins.")
    parser.add_argument("--out", default=os.path.join(ROOT, "skins"),
                        help="folder that receives the skin folders (default: skins/)")
    args = parser.parse_args()
    for variant, (skin, language) in VARIANTS.items():
        folder = os.path.join(args.out, variant)
        os.makedirs(folder, exist_ok=True)
        if variant != skin:
            # The pictures are the English folder's, as make_art.py drew them.
            pictures = os.path.join(ROOT, "skins", skin)
            for name in sorted(os.listdir(pictures)):
                if name != "_skin.ini" and not name.endswith(".htm"):
                    shutil.copyfile(os.path.join(pictures, name), os.path.join(folder, name))
        for name in TEMPLATES:
            source = os.path.join(HERE, "templates", name)
            if not os.path.exists(source):
                continue
            text = translate(expand(open(source, encoding="utf-8").read(), skin), language)
            with open(os.path.join(folder, name), "w", encoding="utf-8", newline="\n") as f:
                f.write(text)
        description = [line for line in DESCRIPTIONS[skin]]
        description = ["000=" + IDENTITIES[variant] if line.startswith("000=") and variant in IDENTITIES
                       else "008=" + LANGUAGE_CODES[language] if line.startswith("008=") else line
                       for line in description]
        with open(os.path.join(folder, "_skin.ini"), "wb") as f:
            f.write("".join(line + "\r\n" for line in description).encode("ascii"))


if __name__ == "__main__":
    main()
