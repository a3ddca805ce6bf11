#!/usr/bin/env bash
# What one change costs in 20 years of data: a program folder of 100,000 events and 2,000 series
# (bench/big_folder.py; CONTACTS=N adds that many contacts), then `agx import` of one new event,
# of a changed copy of a stored one and of a file with nothing new, each timed with
# /usr/bin/time -v (wall time and peak memory of the whole agx process, median of 5).
# Goal: one event within 100 ms and 60 MB.
#
# usage: bench/import_one.sh [AGX] [WORK]   (default: build/release/agx, a new temporary folder;
#        an existing WORK/home is used as it is)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
agx=$(realpath "${1:-$here/build/release/agx}")
work=${2:-$(mktemp -d "${TMPDIR:-/tmp}/agendix-import-one.XXXXXX")}
[[ -x $agx ]] || { echo "missing $agx (build agx first)" >&2; exit 2; }
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time is needed" >&2; exit 2; }
mkdir -p "$work"

# Prints "SECONDS KB" of one run.
measure() {
    /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null
    awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, t, ":"); s = t[n] + (n > 1 ? t[n-1] * 60 : 0)}
                /Maximum resident set size/ {kb = $2}
                END {printf "%.3f %d\n", s, kb}' "$work/time.txt"
}

# Median of 5 runs of a command given as a function name.
median5() {
    local runs=()
    for k in 1 2 3 4 5; do runs+=("$($1 "$k")"); done
    printf '%s\n' "${runs[@]}" | sort -n | sed -n 3p
}

if [[ ! -d $work/home ]]; then
    echo "writing the folder's files..."
    python3 "$here/bench/big_folder.py" "$work/source" "${EVENTS:-100000}" "${SERIES:-2000}" \
        "${CONTACTS:-0}"
    files=("$work/source/events.ics")
    [[ -f $work/source/contacts.vcf ]] && files+=("$work/source/contacts.vcf")
    echo "importing them (seconds, peak KB): $(measure "$agx" import --home "$work/home" "${files[@]}")"
fi

one_event() {
    cat >"$work/one-$1.ics" <<ICS
BEGIN:VCALENDAR
VERSION:2.0
PRODID:-//Agendix bench//One//EN
BEGIN:VEVENT
UID:one-$1-$RANDOM$RANDOM@agendix.test
DTSTAMP:20260101T000000Z
DTSTART:2016060${1}T100000
DTEND:2016060${1}T110000
SUMMARY:New event $1
LOCATION:Room 1
END:VEVENT
END:VCALENDAR
ICS
    measure "$agx" import --home "$work/home" "$work/one-$1.ics"
}
changed_event() {
    cat >"$work/changed-$1.ics" <<ICS
BEGIN:VCALENDAR
VERSION:2.0
PRODID:-//Agendix bench//Changed//EN
BEGIN:VEVENT
UID:bench-$((1000 * $1))@agendix.test
DTSTAMP:20260101T000000Z
DTSTART:20100101T120000
DTEND:20100101T130000
SUMMARY:Changed $1 $RANDOM
END:VEVENT
END:VCALENDAR
ICS
    measure "$agx" import --home "$work/home" "$work/changed-$1.ics"
}
nothing_new() {
    measure "$agx" import --home "$work/home" "$work/one-1.ics"
}

echo "one new event (seconds, peak KB):         $(median5 one_event)"
echo "one stored event changed (seconds, KB):   $(median5 changed_event)"
echo "one event already there (seconds, KB):    $(median5 nothing_new)"
echo "goal: 0.100 s and 61440 KB; folder in $work"
