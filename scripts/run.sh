#!/usr/bin/env bash
# Builds Agendix and starts it from the build folder (a portable copy: its data live there).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DAGENDIX_TESTS=OFF -DAGENDIX_BENCH=OFF
cmake --build build/release
exec build/release/agendix "$@"
