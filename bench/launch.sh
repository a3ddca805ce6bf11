#!/usr/bin/env bash
# Launch figures of the desktop program on a virtual display:
#   - on a program folder that has run before (median of 7): exec to the finished first page on
#     the screen's pixels, exec to the window mapped, a restore from the tray to the page on the
#     pixels, and the private memory (Private_Dirty) of the process tree;
#     goals: 400 ms, 350 ms, 50 ms, 70 MB; then five starts watched frame by frame in the page
#     area for three seconds from the first finished frame: goal, no frame other than the page;
# and each run on a fresh program folder:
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
command -v cc >/dev/null || { echo "a C compiler is needed (for bench/screenwatch.c)" >&2; exit 2; }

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

watch="$work/screenwatch"
cc -O2 -o "$watch" "$here/bench/screenwatch.c" -lX11 || { echo "screenwatch did not build" >&2; exit 2; }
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
launch_args=()  # the program's command line

# Starts the program on folder $1 with its marks in $2; extra environment after that.
launch() {
    local dir=$1 marks=$2
    shift 2
    env AGENDIX_HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run" XDG_CACHE_HOME="$dir/cache" \
        XDG_DATA_HOME="$dir/data" AGENDIX_TRACE=1 "$@" "$program" ${launch_args[@]+"${launch_args[@]}"} \
        2>"$marks" >/dev/null &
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

# Private_Dirty in kB summed over a process and its descendants.
tree_private() {
    local root=$1 total=0 pid
    local -a queue=("$root")
    while ((${#queue[@]})); do
        pid=${queue[0]}
        queue=("${queue[@]:1}")
        queue+=($(cat /proc/"$pid"/task/*/children 2>/dev/null))
        local kb
        kb=$(awk '/^Private_Dirty:/ { print $2 }' /proc/"$pid"/smaps_rollup 2>/dev/null || echo 0)
        total=$((total + ${kb:-0}))
    done
    echo "$total"
}

echo "program: $program"
echo "display: $DISPLAY (Xvfb), $(nproc) cores"
echo

# 0. A program folder that has run before: its first run answered the start-at-login question
# and kept the picture of its first page; the settled screen is the reference.
runs=7
warm="$work/warm"
fresh_folder "$warm"
echo "Start_At_Login_Asked=yes" >"$warm/home/settings.ini"
launch "$warm" "$warm/marks0"
wait_marks "$warm/marks0" 1 " picture kept"
sleep 1.5
"$watch" capture "$work/settled.raw"
stop_program
page_ms=() mapped_ms=() private_kb=()
for i in $(seq "$runs"); do
    sleep 0.3
    "$watch" wait "$work/settled.raw" 20000 >"$work/watch$i" &
    watch_pid=$!
    sleep 0.2
    t0=$(now_ns)
    launch "$warm" "$warm/marks$i"
    wait "$watch_pid"
    read -r mapped settled <"$work/watch$i"
    ((settled > 0)) || { echo "run $i: the settled page never came on the screen" >&2; exit 1; }
    page_ms+=("$(((settled - t0) / 1000000))")
    mapped_ms+=("$(((mapped - t0) / 1000000))")
    sleep 1.5
    private_kb+=("$(tree_private "$app_pid")")
    stop_program
done
median_page=$(printf '%s\n' "${page_ms[@]}" | median)
median_mapped=$(printf '%s\n' "${mapped_ms[@]}" | median)
median_private=$(printf '%s\n' "${private_kb[@]}" | median)
echo "folder that has run before, median of $runs:"
echo "  exec to the finished first page on the pixels: ${page_ms[*]} ms; median $median_page ms (goal 400)"
echo "  exec to the window mapped: ${mapped_ms[*]} ms; median $median_mapped ms (goal 350)"
awk -v kb="$median_private" 'BEGIN { printf "  private memory (Private_Dirty, process tree): %.1f MB (goal 70)\n", kb / 1024 }'
restore_ms=()
for i in $(seq "$runs"); do
    sleep 0.3
    marks="$warm/restore$i"
    launch_args=(/minimize)
    launch "$warm" "$marks" AGENDIX_TRACE_TRAY=1
    launch_args=()
    kill -0 "$app_pid"
    first=$app_pid
    wait_marks "$marks" 1 " loaded "
    sleep 1
    app_pid=""
    "$watch" wait "$work/settled.raw" 5000 >"$work/restore$i" &
    watch_pid=$!
    sleep 0.2
    # A later start brings the running copy back from the tray, as the tray icon does.
    AGENDIX_HOME="$warm/home" XDG_RUNTIME_DIR="$warm/run" XDG_CACHE_HOME="$warm/cache" \
        XDG_DATA_HOME="$warm/data" "$program" >/dev/null 2>&1 || true
    wait "$watch_pid"
    read -r _ settled <"$work/restore$i"
    back=$(awk '$3 == "restore" { t = $2 } END { print (t == "" ? 0 : t) }' "$marks")
    if ((settled > 0 && back > 0)); then
        restore_ms+=("$(((settled - back) / 1000000))")
    else
        echo "  restore $i: the page did not come back on the pixels (restore mark $back)" >&2
    fi
    app_pid=$first
    stop_program
done
if ((${#restore_ms[@]})); then
    median_restore=$(printf '%s\n' "${restore_ms[@]}" | median)
    echo "  restore from the tray to the page on the pixels: ${restore_ms[*]} ms; median $median_restore ms (goal 50)"
fi
# The page area from its first finished frame to three seconds later, frame by frame: the picture
# gives way to the live page without any other frame.
read -r area_x area_y area_w area_h < <(awk '$3 == "page" && $4 == "area" { print $5, $6, $7, $8; exit }' "$warm/marks0")
steady_frames=0 steady_bad=0
for i in $(seq 5); do
    sleep 0.3
    "$watch" steady "$work/settled.raw" "$area_x" "$area_y" "$area_w" "$area_h" 20000 3000 >"$work/steady$i" &
    watch_pid=$!
    sleep 0.2
    launch "$warm" "$warm/steady-marks$i"
    wait "$watch_pid"
    read -r first frames bad _ <"$work/steady$i"
    ((first > 0)) || echo "  steady $i: the finished page never came on the screen" >&2
    steady_frames=$((steady_frames + frames))
    steady_bad=$((steady_bad + bad))
    stop_program
done
echo "  page area for 3 s after the finished page first shows, 5 starts: $steady_bad of $steady_frames frames read differ (goal 0)"
echo

# 1. Launch to first page loaded.
launch_ms=()
for i in $(seq "$starts"); do
    dir="$work/start$i"
    fresh_folder "$dir"
    echo "Start_At_Login_Asked=yes" >"$dir/home/settings.ini"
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
echo "Start_At_Login_Asked=yes" >"$dir/home/settings.ini"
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
