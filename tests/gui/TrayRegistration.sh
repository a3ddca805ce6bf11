#!/usr/bin/env bash
# The program's tray icon on a private session bus, on the display given in DISPLAY: with a
# panel's StatusNotifierWatcher on the bus (RecordingDesktopServices.py) the program registers a
# StatusNotifierItem with it; without one it registers nothing and still reaches its first page.
#
# usage: TrayRegistration.sh BUILD_DIR
set -euo pipefail

build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
if [[ ${AGENDIX_INSIDE_BUS:-} != 1 ]]; then
    for tool in /usr/bin/dbus-run-session /usr/bin/python3; do
        [[ -x $tool ]] || { echo "SKIP: $tool is not installed"; exit 77; }
    done
    failures=0
    for case in watcher none; do
        AGENDIX_INSIDE_BUS=1 /usr/bin/dbus-run-session -- "$0" "$build" "$case" || failures=$((failures + 1))
    done
    ((failures == 0)) && echo "tray: registered with the watcher, and nothing without one"
    exit $((failures > 0))
fi

case=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/agendix-tray.XXXXXX")
pid=""
services=""
cleanup() {
    [[ -n $pid ]] && { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
    [[ -n $services ]] && { kill "$services" 2>/dev/null || true; wait "$services" 2>/dev/null || true; }
    rm -rf "$work"
}
trap cleanup EXIT

if [[ $case == watcher ]]; then
    /usr/bin/python3 "$here/RecordingDesktopServices.py" "$work/calls.log" watcher >"$work/ready" &
    services=$!
    for _ in $(seq 100); do grep -q ready "$work/ready" && break; sleep 0.1; done
fi
touch "$work/calls.log"

mkdir -p "$work/home" "$work/folder"
env -i PATH="$PATH" DISPLAY="${DISPLAY:-}" XAUTHORITY="${XAUTHORITY:-}" \
    DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" HOME="$work/home" \
    XDG_RUNTIME_DIR="$work" AGENDIX_HOME="$work/folder" NO_AT_BRIDGE=1 \
    ASAN_OPTIONS=detect_leaks=0 AGENDIX_TRACE=1 "$build/agendix" 2>"$work/marks" >/dev/null &
pid=$!
reached=0
for _ in $(seq 600); do
    grep -q "^agendix-trace [0-9]* loaded file://" "$work/marks" && { reached=1; break; }
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
# The item registers from the first activation on; a moment for the bus.
[[ $reached == 1 ]] && for _ in $(seq 30); do grep -q '"register"' "$work/calls.log" && break; sleep 0.1; done
status=0
if [[ $reached != 1 ]]; then
    echo "FAIL: $case: no first page" >&2
    sed 's/^/  /' "$work/marks" >&2
    status=1
fi
registered=$(grep -c '"call": "register"' "$work/calls.log" || true)
if [[ $case == watcher && $registered != 1 ]]; then
    echo "FAIL: watcher: $registered registrations of a StatusNotifierItem" >&2
    status=1
fi
if [[ $case == none && $registered != 0 ]]; then
    echo "FAIL: none: registered without a watcher" >&2
    status=1
fi
exit $status
