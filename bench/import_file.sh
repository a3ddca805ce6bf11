#!/usr/bin/env bash
# Import of one large calendar file into a fresh program folder: the time and the peak memory
# (maximum resident set) of `agx import`, as /usr/bin/time -v reports them.
#   - a file of 100,000 events over 20 years, about 26 MB, each event with a zone, a location
#     and an alarm as calendar programs write them; goal: within 200 MB.
#
# usage: bench/import_file.sh [AGX] [EVENTS]     (default: build/release/agx, 100000)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
agx=$(realpath "${1:-$here/build/release/agx}")
events=${2:-100000}
[[ -x $agx ]] || { echo "missing $agx (build agx first)" >&2; exit 2; }
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time is needed (Debian package time)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/agendix-import.XXXXXX")
trap 'rm -rf "$work"' EXIT
file="$work/big.ics"

# Up to 14 events a day from 4 January 2010 on, one UID each.
awk -v n="$events" 'BEGIN {
    printf "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Agendix bench//Import//EN\r\n"
    printf "X-WR-CALNAME:Archivio\r\nX-WR-TIMEZONE:Europe/Rome\r\n"
    split("31 28 31 30 31 30 31 31 30 31 30 31", dim, " ")
    y = 2010; m = 1; d = 4; slot = 0
    for (k = 1; k <= n; k++) {
        h = 7 + slot
        printf "BEGIN:VEVENT\r\nUID:bench-%06d@agendix.bench\r\nDTSTAMP:20240101T000000Z\r\n", k
        printf "DTSTART;TZID=Europe/Rome:%04d%02d%02dT%02d0000\r\n", y, m, d, h
        printf "DTEND;TZID=Europe/Rome:%04d%02d%02dT%02d4500\r\n", y, m, d, h
        printf "SUMMARY:Riunione n. %d\r\nLOCATION:Sala %d\r\n", k, k % 9
        printf "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n"
        printf "END:VEVENT\r\n"
        if (++slot == 14) {
            slot = 0
            leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0
            if (++d > dim[m] + (m == 2 && leap)) { d = 1; if (++m > 12) { m = 1; y++ } }
        }
    }
    printf "END:VCALENDAR\r\n"
}' > "$file"

size=$(stat -c %s "$file")
echo "file: $events events, $((size / 1024 / 1024)) MB"
TZ=Europe/Rome /usr/bin/time -v "$agx" import --home "$work/home" "$file" \
    > "$work/out" 2> "$work/time" || true
head -1 "$work/out"
grep -E "Maximum resident set size|Elapsed \(wall clock\)" "$work/time" |
    sed -e 's/^[[:space:]]*//'
rss=$(awk '/Maximum resident set size/ { print $NF }' "$work/time")
echo "peak memory: $((rss / 1024)) MB (goal: 200 MB)"
