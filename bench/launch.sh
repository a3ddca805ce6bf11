#!/usr/bin/env bash
# Launch figures of the desktop program on a virtual display, each run on a fresh program folder:
#   - launch to first page loaded (median of 5 starts),
#   - a link command to its page loaded (median and worst over the views),
#   - memory (PSS) of the program with its web processes.
# Goals: first page within 400 ms, a view change within 50 ms, under 200 MB.
#
# usage: bench/launch.sh [PROGRAM]     (default: build/release/agendix)
# Needs Xvfb. The program prints its timing marks when AGENDIX_TRACE=1.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$here/build/release/agendix}")
build=$(dirname "$program")
agx="$build/agx"
starts=5
for need in "$program" "$agx"; do
    [[ -x $need ]] || { echo "missing $need (build the program first)" >&2; exit 2; }
done
ls "$build"/skins/*.agx >/dev/null 2>&1 || { echo "no skin packages in $build/skins" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "Xvfb is needed" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/agendix-bench.XXXXXX")
xvfb_pid=""
app_pid=""
cleanup() {
    [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null || true
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A virtual display of our own; Xvfb writes the display number it took.
Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp >"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 200); do [[ -s $work/display ]] && break; sleep 0.1; done
display_number=$(head -1 "$work/display")
[[ -n $display_number ]] || { echo "Xvfb did not start" >&2; exit 2; }
export DISPLAY=":$display_number"
unset WAYLAND_DISPLAY
export NO_AT_BRIDGE=1

mkdir -p "$work/empty"
# A fresh program folder: the skin packages, and an empty extra package made with the kit, so
# that the first start has no message box to wait on. Caches and the instance socket are fresh too.
fresh_folder() {
    local dir=$1
    mkdir -p "$dir/home/skins" "$dir/run" "$dir/cache" "$dir/data"
    chmod 700 "$dir/run"
    cp "$build"/skins/*.agx "$dir/home/skins/"
    "$agx" pack "$work/empty" "$dir/home/oem.oem" >/dev/null
}

now_ns() { date +%s%N; }

# Starts the program on folder $1 with its marks in $2; extra environment after that.
launch() {
    local dir=$1 marks=$2
    shift 2
    env AGENDIX_HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run" XDG_CACHE_HOME="$dir/cache" \
        XDG_DATA_HOME="$dir/data" AGENDIX_TRACE=1 "$@" "$program" 2>"$marks" >/dev/null &
    app_pid=$!
}

# Waits until the marks file holds at least $2 lines matching $3 (timeout 60 s).
wait_marks() {
    local marks=$1 count=$2 pattern=$3
    for _ in $(seq 600); do
        (($(grep -c -- "$pattern" "$marks" || true) >= count)) && return 0
        kill -0 "$app_pid" 2>/dev/null || { echo "the program ended early:" >&2; cat "$marks" >&2; exit 1; }
        sleep 0.1
    done
    echo "timed out waiting for '$pattern' in $marks" >&2
    exit 1
}

stop_program() {
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# PSS in kB of a process and all its descendants (the web and network processes).
tree_pss() {
    local root=$1 total=0 pid
    local -a pids=("$root") queue=("$root")
    while ((${#queue[@]})); do
        local parent=${queue[0]}
        queue=("${queue[@]:1}")
        for child in $(cat /proc/"$parent"/task/*/children 2>/dev/null); do
            pids+=("$child")
            queue+=("$child")
        done
    done
    for pid in "${pids[@]}"; do
        local kb
        kb=$(awk '/^Pss:/ { print $2 }' /proc/"$pid"/smaps_rollup 2>/dev/null || echo 0)
        total=$((total + ${kb:-0}))
    done
    echo "$total ${#pids[@]}"
}

echo "program: $program"
echo "display: $DISPLAY (Xvfb), $(nproc) cores"
echo

# 1. Launch to first page loaded.
launch_ms=()
for i in $(seq "$starts"); do
    dir="$work/start$i"
    fresh_folder "$dir"
    marks="$dir/marks"
    t0=$(now_ns)
    launch "$dir" "$marks"
    wait_marks "$marks" 1 " loaded "
    t1=$(grep -m1 " loaded " "$marks" | awk '{ print $2 }')
    launch_ms+=("$(((t1 - t0) / 1000000))")
    stop_program
done
first_page=$(printf '%s\n' "${launch_ms[@]}" | median)
echo "launch to first page loaded: ${launch_ms[*]} ms; median $first_page ms (goal 400)"

# 2. Link commands to their pages, clicked in the page one after another, every view twice.
links='$C_MONTH,3,2002,|$C_YEAR,2002|$C_WEEK,9,2002,|$C_DAY,07-03-2002,|$ADDRESS$|$MONTH_NOW$|$WEEK_NOW$|$DAY_NOW$|$YEAR_NOW$'
links="$links|$links"
count=$(($(tr -cd '|' <<<"$links" | wc -c) + 1))
dir="$work/links"
fresh_folder "$dir"
marks="$dir/marks"
launch "$dir" "$marks" AGENDIX_TRACE_LINKS="$links"
wait_marks "$marks" $((count + 1)) " loaded "
sleep 1
read -r pss_kb processes < <(tree_pss "$app_pid")
stop_program

# Each "link" mark to the next "loaded" mark: the click reaches the program, the command runs,
# the page is written and the browser has loaded it.
mapfile -t view_ms < <(awk '
    $3 == "link" { start = $2; name = $4 }
    $3 == "loaded" && start { printf "%d %s\n", ($2 - start) / 1000000, name; start = 0 }' "$marks")
view_only=$(printf '%s\n' "${view_ms[@]}" | awk '{ print $1 }')
view_median=$(median <<<"$view_only")
view_worst=$(sort -n <<<"$view_only" | tail -1)
echo "link to page loaded (${#view_ms[@]} views): median $view_median ms, worst $view_worst ms (goal 50)"
printf '    %s\n' "${view_ms[@]}"

pss_mb=$(awk -v kb="$pss_kb" 'BEGIN { printf "%.1f", kb / 1024 }')
echo "memory after those views: $pss_mb MB PSS in $processes processes (goal 200)"
