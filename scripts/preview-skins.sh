#!/usr/bin/env bash
# Renders every view of each skin under skins/ with `agx render` over a sample program folder
# (events, notes and contacts around today's date, and an empty folder for the empty views),
# screenshots each page with headless Chromium at the size the page asks for, paints the skin's
# frame around the month page and enlarges the frame bitmaps. Open OUT/index.html to look at all.
#
# usage: scripts/preview-skins.sh [AGX] [OUT]
#   AGX  the kit to use (default: the newest build/*/agx)
#   OUT  where to write (default: build/preview)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
agx=${1:-$(ls -t "$root"/build/*/agx 2>/dev/null | head -n 1 || true)}
out=${2:-$root/build/preview}
[ -n "$agx" ] && [ -x "$agx" ] || { echo "preview-skins: no agx found; build it or pass its path" >&2; exit 2; }
command -v chromium >/dev/null || { echo "preview-skins: chromium is not installed" >&2; exit 2; }
command -v convert >/dev/null || { echo "preview-skins: ImageMagick convert is not installed" >&2; exit 2; }

rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)
home="$out/home"
empty="$out/empty-home"
mkdir -p "$home/day" "$home/rubrica" "$empty/day" "$empty/rubrica"

# Sample data, dated around today so that today's marks show. Each day archive and the address
# book are packed from a folder of their entries.
python3 - "$out/data" <<'PY'
import datetime as dt, os, struct, sys
base = sys.argv[1]
today = dt.date.today()
monday = today - dt.timedelta(days=today.weekday())
epoch = dt.datetime(1899, 12, 30)

def key(d):
    return "%02d-%02d-%04d" % (d.day, d.month, d.year)

def stamp(d, hh, mm):
    return (dt.datetime(d.year, d.month, d.day, hh, mm) - epoch).total_seconds() / 86400.0

def record(n, d, hh, mm, minutes, done, notify, title, text):
    r = bytearray(1080)
    ident = ("%02d" % n + key(d)).encode()
    r[0] = len(ident); r[1:1 + len(ident)] = ident
    struct.pack_into("<dd", r, 16, stamp(d, hh, mm), stamp(d, hh, mm) + minutes / 1440.0)
    r[32] = done; r[33] = notify
    struct.pack_into("<H", r, 34, 15 if notify else 0)
    t = title.encode()[:40]
    r[36] = len(t); r[37:37 + len(t)] = t
    body = "".join(line + "\r\n" for line in text.splitlines()).encode()[:1000]
    r[77:1077] = body + b" " * (1000 - len(body))
    return bytes(r)

days = {
    monday: [(9, 0, 30, 0, 1, "Team stand-up", "Weekly planning with the whole team"),
             (13, 30, 60, 0, 0, "Lunch with Marta", "Trattoria da Gino, Via Roma 12")],
    monday + dt.timedelta(days=2): [(18, 0, 45, 1, 0, "Dentist", "Check-up; bring the card")],
    today: [(8, 15, 60, 1, 0, "Gym", ""),
            (10, 0, 20, 0, 1, "Call the bank", "Ask about the mortgage rate and the new card"),
            (15, 0, 90, 0, 0, "Project review", "Slides for the third quarter;\nMarco joins remotely"),
            (19, 30, 120, 0, 1, "Dinner with Anna & Luca", "Table for four at <b>Osteria Nuova</b>")],
}
days.setdefault(monday + dt.timedelta(days=5), []).append((11, 0, 60, 0, 0, "Farmers market", ""))
# A crowded Tuesday: more items than a week row holds, more events than the day page shows at once.
days[monday + dt.timedelta(days=1)] = [
    (h, 0, 45, 0, h % 3 == 0, "Meeting %d" % (h - 7), "Room %d, second floor" % (h + 100)) for h in range(8, 17)]
notes = {today: "Buy milk & bread\r\nPick up the parcel at the post office\r\nRemember: x > y\r\n",
         monday + dt.timedelta(days=4): "Pay the electricity bill\r\n"}
for d in set(days) | set(notes):
    folder = os.path.join(base, "day", key(d))
    os.makedirs(folder, exist_ok=True)
    if d in days:
        with open(os.path.join(folder, "events.dat"), "wb") as f:
            for n, e in enumerate(sorted(days[d]), 1):
                f.write(record(n, d, *e))
    if d in notes:
        with open(os.path.join(folder, "notes.dat"), "wb") as f:
            f.write(notes[d].encode())

sunday = monday + dt.timedelta(days=6)
contacts = [("Rossi", "Marta", dt.date(1985, today.month, today.day), True, "02 1234567", "333 1234567", ""),
            ("Bianchi", "Luca", dt.date(1979, sunday.month, sunday.day), True, "", "347 7654321", "02 555111"),
            ("Verdi", "Anna", dt.date(1990, 1, 1), True, "06 998877", "", ""),
            ("Avis", "rent", None, False, "800 123 456", "", ""),
            ("Colombo", "Giorgio", None, False, "011 223344", "", ""),
            ("Esposito", "Sara", None, False, "", "", "081 22 33"),
            ("Ferrari", "Paolo", dt.date(1970, 3, 14), False, "0521 778899", "", ""),
            ("Bruno", "Elena", None, False, "", "320 1112223", ""),
            ("Greco", "Davide", None, False, "", "", ""),
            ("Ricci", "Chiara", None, False, "055 443322", "", ""),
            ("Álvarez", "Inés", None, False, "+34 91 555 0101", "", "")]
folder = os.path.join(base, "rubrica")
os.makedirs(folder, exist_ok=True)
for n, (sur, first, born, notice, tel, cel, fax) in enumerate(contacts, 1):
    count = (dt.datetime(born.year, born.month, born.day) - epoch).days if born else 0
    lines = ["01_" + sur, "02_" + first, "03_%d" % count, "04_" + ("N" if notice else "X"), "05_" + tel,
             "06_" + cel, "07_" + fax, "08_", "09_", "10_", "11_"]
    text = "".join(l + "\r\n" for l in lines)
    if len(text) <= 445:
        text += "99_" + "#" * (445 - len(text)) + "\r\n"
    with open(os.path.join(folder, str(n)), "wb") as f:
        f.write(text.encode())
PY
for d in "$out"/data/day/*/; do
  "$agx" pack "$d" "$home/day/$(basename "$d").day" >/dev/null
done
"$agx" pack "$out/data/rubrica" "$home/rubrica/rubrica.agd" >/dev/null

# Today's numbers, and this week by the organiser's own rule: week 1 starts on the year's first
# Monday; earlier January days belong to the last week of the year before.
read -r dd mm yyyy week wyear < <(python3 - <<'PY'
import datetime as dt
def first_monday(y):
    d = dt.date(y, 1, 1)
    return d + dt.timedelta(days=(7 - d.weekday()) % 7)
def week(d):
    fm = first_monday(d.year)
    return ((d - fm).days // 7 + 1, d.year) if d >= fm else week(dt.date(d.year - 1, 12, 31))
t = dt.date.today()
print(t.day, t.month, t.year, *week(t))
PY
)
other=$(date -d "+3 days" "+%-d %-m %Y")
busy=$(date -d "$(date +%F) -$(( $(date +%u) - 2 )) days" "+%-d %-m %Y")

views=(
  "month|month $mm $yyyy|$home"
  "year|year $yyyy|$home"
  "week|week $week $wyear|$home"
  "day|day $dd $mm $yyyy|$home"
  "day-quiet|day $other|$home"
  "day-busy|day $busy|$home"
  "address|address|$home"
  "week-empty|week $week $wyear|$empty"
  "day-empty|day $dd $mm $yyyy|$empty"
  "address-empty|address|$empty"
)

shoot() {  # html png width height
  # Headless Chromium lays a page out in a viewport shorter than its window, so the page goes into
  # a frame of exactly the size it asked for.
  local profile frame
  profile=$(mktemp -d)
  frame="${1%.html}.frame.html"
  printf '<!DOCTYPE html><body style="margin:0"><iframe src="%s" width="%s" height="%s" style="border:0;display:block"></iframe>\n' \
    "$(basename "$1")" "$3" "$4" > "$frame"
  timeout 90 chromium --headless --no-sandbox --disable-gpu --disable-background-networking \
    --disable-component-update --disable-sync --no-first-run --user-data-dir="$profile" \
    --hide-scrollbars --screenshot="$2" --window-size="$3,$4" "file://$frame" >/dev/null 2>&1 || true
  rm -rf "$profile" "$frame"
}

index="$out/index.html"
printf '<!DOCTYPE html><meta charset="utf-8"><title>Skin preview</title><body style="font:13px sans-serif;background:#ddd">\n' > "$index"
status=0
for src in "$root"/skins/*/; do
  skin=$(basename "$src")
  pkg="$out/$skin.agx"
  dir="$out/$skin"
  mkdir -p "$dir"
  "$agx" pack "$src" "$pkg" >/dev/null
  "$agx" extract "$pkg" -C "$dir" >/dev/null
  printf '<h2>%s</h2>\n' "$skin" >> "$index"
  for v in "${views[@]}"; do
    IFS='|' read -r name args data <<< "$v"
    # shellcheck disable=SC2086
    if ! size=$("$agx" render --skin "$pkg" --home "$data" --size $args) ||
       ! "$agx" render --skin "$pkg" --home "$data" $args > "$dir/$name.html"; then
      echo "preview-skins: $skin $name: render failed" >&2
      status=1
      continue
    fi
    read -r w h <<< "$size"
    [ "${w:-0}" -gt 0 ] || w=326
    [ "${h:-0}" -gt 0 ] || h=326
    # The browser is 8 pixels larger than the page size in both directions.
    shoot "$dir/$name.html" "$dir/$name.png" $((w + 8)) $((h + 8))
    printf '<figure style="display:inline-block;vertical-align:top"><img src="%s/%s.png"><figcaption>%s (%sx%s)</figcaption></figure>\n' \
      "$skin" "$name" "$name" "$w" "$h" >> "$index"
  done
  if [ -f "$dir/month.png" ]; then
    python3 "$root/tools/skin-art/frame_preview.py" "$dir" "$dir/month.png" "$dir/frame-month.png" \
      "Agendix" "$(date '+%A %-d %B %Y'), ore $(date +%H.%M)"
    printf '<figure style="display:inline-block"><img src="%s/frame-month.png"><figcaption>window</figcaption></figure>\n' \
      "$skin" >> "$index"
  fi
  montage=()
  for b in tl top tr left center right ll low lr buttons; do
    montage+=(\( "$dir/$b.bmp" -scale 400% -bordercolor '#ff00ff' -border 2 \))
  done
  convert -background '#dddddd' "${montage[@]}" -gravity center +append "$dir/bitmaps.png"
  printf '<figure><img src="%s/bitmaps.png"><figcaption>tl top tr left center right ll low lr buttons, 4x</figcaption></figure>\n' \
    "$skin" >> "$index"
done
echo "preview written to $index"
exit $status
