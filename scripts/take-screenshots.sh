#!/usr/bin/env bash
# Screenshots of the program's main window with each bundled skin, for the AppStream metainfo:
# docs/screenshots/daylight.png and midnight.png. Runs the built program on fresh program folders
# under a virtual display.
#
# usage: scripts/take-screenshots.sh [BUILD_DIR]   (default: build/test)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/test}" && pwd)
if [[ -z ${DISPLAY:-} ]]; then exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build"; fi
work=$(mktemp -d "${TMPDIR:-/tmp}/agendix-shots.XXXXXX")
trap 'rm -rf "$work"' EXIT
for pair in default:daylight midnight:midnight; do
    skin=${pair%%:*} name=${pair##*:}
    mkdir -p "$work/$skin/current" "$work/home"
    # The skin to show is the current one from the first start.
    cp "$build/skins/$skin.agx" "$work/$skin/current/current.agx"
    env -i PATH="$PATH" DISPLAY="$DISPLAY" XAUTHORITY="${XAUTHORITY:-}" HOME="$work/home" \
        AGENDIX_HOME="$work/$skin" AGENDIX_TRACE=1 NO_AT_BRIDGE=1 ASAN_OPTIONS=detect_leaks=0 \
        "$build/agendix" 2>"$work/$skin.log" &
    pid=$!
    for _ in $(seq 300); do grep -q ' loaded file' "$work/$skin.log" && break; sleep 0.1; done
    sleep 2
    id=$(xwininfo -root -tree | grep '" Agendix "' | awk '{print $1}' | head -n 1)
    import -window "$id" "$root/docs/screenshots/$name.png"
    kill "$pid"
    wait "$pid" || true
done
