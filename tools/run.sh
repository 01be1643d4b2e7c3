#!/usr/bin/env bash
# Builds Tessary in ./build and starts it. Without a platform backend the program ends at once
# with a one-line message and status 101.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"
jobs="${TESSARY_JOBS:-2}"

bash "$root/tools/deps.sh"

cmake -G Ninja -S "$root" -B "$build"
ninja -C "$build" -j "$jobs" tessary

exe="$build/src/tessary"
if [[ -n "${DISPLAY:-}" ]]; then
  exec "$exe" "$@"
fi

# No display: run under a virtual X server.
status=0
xvfb-run -a "$exe" "$@" || status=$?
echo "tessary exited with status $status"
exit "$status"
