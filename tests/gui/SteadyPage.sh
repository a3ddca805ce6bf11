#!/usr/bin/env bash
# The page area on the screen's pixels, on a program folder that has run before (the picture of
# its first page kept): from the first frame that shows the finished page to three seconds later,
# every frame read back from the display shows exactly that page (the picture, then the live
# page), at five starts in a row and at a return from the tray. The caption, whose icon
# animates, is outside the page area.
#
# usage: SteadyPage.sh BUILD_DIR SCREENWATCH     (on the display given in DISPLAY)
set -euo pipefail

build=$(cd "$1" && pwd)
watch=$2
program="$build/agendix"
work=$(mktemp -d "${TMPDIR:-/tmp}/agendix-steady.XXXXXX")
pid=""
cleanup() {
    if [[ -n $pid ]]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    # A failed run keeps its marks and first differing frames.
    if ((failures == 0)); then rm -rf "$work"; else echo "kept in $work" >&2; fi
}
failures=0
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

folder="$work/folder"
mkdir -p "$folder/home/skins" "$folder/run" "$folder/cache" "$folder/data" "$work/empty"
chmod 700 "$folder/run"
cp "$build"/skins/*.agx "$folder/home/skins/"
"$build/agx" pack "$work/empty" "$folder/home/oem.oem" >/dev/null
echo "Start_At_Login_Asked=yes" >"$folder/home/settings.ini"

extra_env=()  # more of the program's environment
launch() {  # marks args...
    local marks=$1
    shift
    env ${extra_env[@]+"${extra_env[@]}"} AGENDIX_HOME="$folder/home" XDG_RUNTIME_DIR="$folder/run" XDG_CACHE_HOME="$folder/cache" \
        XDG_DATA_HOME="$folder/data" NO_AT_BRIDGE=1 ASAN_OPTIONS=detect_leaks=0 AGENDIX_TRACE=1 \
        "$program" "$@" 2>"$marks" >/dev/null &
    pid=$!
}

wait_mark() {  # marks pattern
    for _ in $(seq 1200); do
        grep -q -- "$2" "$1" && return 0
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "no '$2' in:" >&2
    sed 's/^/  /' "$1" >&2
    exit 1
}

stop() {
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
}

# The first run keeps the picture of its first page; the page it settles on is the reference.
launch "$work/marks0"
wait_mark "$work/marks0" " picture kept"
sleep 2
"$watch" capture "$work/page.raw"
read -r x y w h < <(awk '$3 == "page" && $4 == "area" { print $5, $6, $7, $8; exit }' "$work/marks0")
[[ -n ${h:-} ]] || { echo "no page area mark" >&2; exit 1; }
stop

# Watches the page area while the program starts or comes back, for three seconds from the first
# frame of the finished page and, on a slow build, at least until three seconds after the live page
# took the picture's place.
watched() {  # name marks command...
    local name=$1 marks=$2
    shift 2
    rm -f "$work/until"
    "$watch" steady "$work/page.raw" "$x" "$y" "$w" "$h" 60000 3000 "$work/$name.ppm" \
        "$work/until" >"$work/$name.watch" 2>"$work/$name.changes" &
    local watcher=$!
    sleep 0.3
    local hidden
    hidden=$(grep -c " picture hidden" "$marks" 2>/dev/null || true)
    "$@"
    for _ in $(seq 600); do
        (($(grep -c " picture hidden" "$marks" 2>/dev/null || true) > ${hidden:-0})) && break
        sleep 0.1
    done
    sleep 3
    touch "$work/until"
    wait "$watcher"
    local first frames bad worst
    read -r first frames bad worst <"$work/$name.watch"
    if ((first == 0)); then
        fail "$name: the finished page never came on the screen"
    elif ((bad > 0)); then
        fail "$name: $bad of $frames frames in 3 s differed from the page (up to $worst pixels)"
    else
        echo "$name: $frames frames in 3 s, all the finished page"
    fi
}

for i in 1 2 3 4 5; do
    sleep 0.3
    watched "start$i" "$work/marks$i" launch "$work/marks$i"
    grep -q " picture shown" "$work/marks$i" || fail "start$i: the kept picture was not shown"
    stop
done

# Back from the tray: a start in the tray, then a second start brings the first one back.
extra_env=(AGENDIX_TRACE_TRAY=1)
launch "$work/tray-marks" /minimize
extra_env=()
first=$pid
wait_mark "$work/tray-marks" " loaded "
sleep 1.5
bring_back() {
    env AGENDIX_HOME="$folder/home" XDG_RUNTIME_DIR="$folder/run" XDG_CACHE_HOME="$folder/cache" \
        XDG_DATA_HOME="$folder/data" NO_AT_BRIDGE=1 ASAN_OPTIONS=detect_leaks=0 "$program" \
        >/dev/null 2>&1 || true
}
watched restore "$work/tray-marks" bring_back
grep -q " restore" "$work/tray-marks" || fail "restore: the window was not brought back"
pid=$first
stop

if ((failures > 0)); then
    echo "$failures failed" >&2
    exit 1
fi
echo "steady page: five starts and a return from the tray show only the finished page"
