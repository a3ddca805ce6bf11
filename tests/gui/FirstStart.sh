#!/usr/bin/env bash
# The first start as a new user meets it, on the display given in DISPLAY:
#  1. `cmake --install` into a fresh prefix, the installed program started with an empty HOME: it
#     sets up its folder from the prefix's own data and reaches its first page without a message;
#  2. the program of the build folder started on a new empty AGENDIX_HOME: it sets that folder up
#     from the packages beside it, and the same;
# and neither leaves anything of the web view in HOME's .local/share or .cache, nor anything but
# its own files in its program folder.
#
# usage: FirstStart.sh BUILD_DIR
set -euo pipefail

build=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/agendix-first-start.XXXXXX")
pid=""
cleanup() {
    if [[ -n $pid ]]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Starts a program with a clean environment (HOME and the extra variables given), waits for its
# first page, then ends it. A start-up message would hold the program before its first page.
first_page() {  # name program env...
    local name=$1 program=$2
    shift 2
    local marks="$work/$name.marks"
    env -i PATH="$PATH" DISPLAY="${DISPLAY:-}" XAUTHORITY="${XAUTHORITY:-}" NO_AT_BRIDGE=1 \
        ASAN_OPTIONS=detect_leaks=0 AGENDIX_TRACE=1 "$@" "$program" 2>"$marks" >/dev/null &
    pid=$!
    local reached=0
    for _ in $(seq 600); do
        if grep -q "^agendix-trace [0-9]* loaded " "$marks"; then
            reached=1
            break
        fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    # A moment for the engine to write whatever it writes after a page.
    [[ $reached == 1 ]] && sleep 1
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
    if [[ $reached != 1 ]]; then
        fail "$name: no first page"
        sed 's/^/  /' "$marks" >&2
    fi
}

# What a program folder may hold after a first start.
only_own_files() {  # name folder
    local entry
    for entry in "$2"/* "$2"/.[!.]*; do
        [[ -e $entry ]] || continue
        case $(basename "$entry") in
        # interchange/ records the machine's zone the folder was opened in
        current | day | rubrica | skins | oem.oem | settings.ini | interchange) ;;
        *) fail "$1: $(basename "$entry") in the program folder" ;;
        esac
    done
    for need in skins/default.agx current/current.agx oem.oem; do
        [[ -e $2/$need ]] || fail "$1: no $need in the program folder"
    done
}

no_web_data_in_home() {  # name home
    [[ ! -e $2/.cache/agendix ]] || fail "$1: $2/.cache/agendix was made"
    [[ ! -e $2/.local/share/webkitgtk ]] || fail "$1: $2/.local/share/webkitgtk was made"
    [[ ! -e $2/.cache/webkitgtk ]] || fail "$1: $2/.cache/webkitgtk was made"
}

# 1. Installed.
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "cmake --install failed"; exit 1; }
mkdir -p "$work/installed-home"
first_page installed "$work/prefix/bin/agendix" HOME="$work/installed-home"
only_own_files installed "$work/installed-home/.local/share/agendix"
no_web_data_in_home installed "$work/installed-home"

# 2. Not installed, on a new empty folder.
mkdir -p "$work/portable-home" "$work/folder"
first_page portable "$build/agendix" HOME="$work/portable-home" AGENDIX_HOME="$work/folder"
only_own_files portable "$work/folder"
[[ ! -e $work/portable-home/.local/share/agendix ]] || fail "portable: HOME's .local/share/agendix was made"
no_web_data_in_home portable "$work/portable-home"

if ((failures > 0)); then
    echo "$failures failed" >&2
    exit 1
fi
echo "first start: installed and portable copies reach their first page"
