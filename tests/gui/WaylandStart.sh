#!/usr/bin/env bash
# The program in a Wayland session: a headless weston with Xwayland, on a runtime folder of its
# own. Started there as a user's session starts it (WAYLAND_DISPLAY and Xwayland's DISPLAY set),
# the program moves to the X11 backend through Xwayland and reaches its first page; started with
# GDK_BACKEND=wayland by the user, it keeps that choice and reaches its first page as a Wayland
# client.
#
# usage: WaylandStart.sh BUILD_DIR
# Exit status 77 (skipped) when weston or Xwayland is not installed.
set -euo pipefail

build=$(cd "$1" && pwd)
for tool in weston Xwayland; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/agendix-wayland.XXXXXX")
weston_pid=""
pid=""
cleanup() {
    [[ -n $pid ]] && { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
    [[ -n $weston_pid ]] && { kill "$weston_pid" 2>/dev/null || true; wait "$weston_pid" 2>/dev/null || true; }
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

runtime="$work/runtime"
mkdir -m 700 "$runtime"
socket="wayland-agendix"
XDG_RUNTIME_DIR="$runtime" weston --backend=headless-backend.so --xwayland --socket="$socket" \
    --width=1280 --height=1024 --idle-time=0 >"$work/weston.log" 2>&1 &
weston_pid=$!
# Xwayland starts when the first X11 client connects; weston says on which display it listens.
display=""
for _ in $(seq 100); do
    display=$(grep -o 'listening on display :[0-9]*' "$work/weston.log" | grep -o ':[0-9]*' || true)
    [[ -n $display && -S $runtime/$socket ]] && break
    kill -0 "$weston_pid" 2>/dev/null || break
    sleep 0.1
done
if [[ -z $display || ! -S $runtime/$socket ]]; then
    echo "FAIL: headless weston with Xwayland did not start" >&2
    sed 's/^/  /' "$work/weston.log" >&2
    exit 1
fi

# Starts the program of the build folder on a new program folder in the session, waits for its
# first page and ends it; the trace marks stay in $work/NAME.marks.
first_page() {  # name env...
    local name=$1
    shift
    local marks="$work/$name.marks"
    mkdir -p "$work/$name-home" "$work/$name-folder"
    env -i PATH="$PATH" XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" \
        HOME="$work/$name-home" AGENDIX_HOME="$work/$name-folder" NO_AT_BRIDGE=1 \
        ASAN_OPTIONS=detect_leaks=0 AGENDIX_TRACE=1 "$@" "$build/agendix" 2>"$marks" >/dev/null &
    pid=$!
    local reached=0
    for _ in $(seq 900); do
        if grep -q "^agendix-trace [0-9]* loaded file://" "$marks"; then
            reached=1
            break
        fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
    if [[ $reached != 1 ]]; then
        fail "$name: no first page"
        sed 's/^/  /' "$marks" >&2
    fi
}

# 1. As a Wayland session starts it: through Xwayland, without a complaint of the toolkit.
first_page xwayland DISPLAY="$display"
grep -q "^agendix-trace [0-9]* gdk-backend x11$" "$work/xwayland.marks" ||
    fail "xwayland: the X11 backend was not chosen"
if grep -q "CRITICAL" "$work/xwayland.marks"; then
    fail "xwayland: the toolkit complained"
    grep "CRITICAL" "$work/xwayland.marks" | sed 's/^/  /' >&2
fi

# 2. The user's own GDK_BACKEND=wayland is kept: a Wayland client (weston's headless output has
# no input seat, which GDK reports; nothing else may go wrong).
first_page wayland DISPLAY="$display" GDK_BACKEND=wayland
if grep -q "gdk-backend" "$work/wayland.marks"; then fail "wayland: the user's backend was replaced"; fi

if ((failures > 0)); then
    echo "$failures failed" >&2
    exit 1
fi
echo "wayland: the first page shows through Xwayland and as a Wayland client"
