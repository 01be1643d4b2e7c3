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

# No display: run under a virtual X server. Once the page has settled (the window shows more than
# one colour and two captures in a row are alike), a screenshot of the window is saved; then the
# window is closed the way its close button would, and the exit status is reported.
# TESSARY_KEEP_RUNNING=1 leaves it open instead (stop it with Ctrl+C); TESSARY_SETTLE_SECONDS is
# the longest wait for the page to settle (default 30; the last capture is kept then).
shot="$build/tessary-screenshot.png"
settle="${TESSARY_SETTLE_SECONDS:-30}"
status=0
xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" bash -c '
  exe=$1 shot=$2 settle=$3 keep=$4 closer=$5
  shift 5
  "$exe" "$@" &
  pid=$!
  window=""
  for _ in $(seq 1 150); do
    window=$(xdotool search --onlyvisible --name "^Tessary$" 2>/dev/null | tail -n 1)
    [[ -n $window ]] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  if [[ -n $window ]]; then
    deadline=$((SECONDS + settle))
    before=""
    shot_taken=0
    while kill -0 "$pid" 2>/dev/null && import -window "$window" "$shot" 2>/dev/null; do
      now=$(md5sum < "$shot")
      if [[ $now == "$before" && $(identify -format %k "$shot" 2>/dev/null) -gt 1 ]] ||
        ((SECONDS >= deadline)); then
        shot_taken=1
        break
      fi
      before=$now
      sleep 0.2
    done
    if ((shot_taken)); then
      echo "screenshot of the window: $shot"
    fi
    if [[ $keep != 1 ]]; then
      python3 "$closer" "$window"
    fi
  fi
  wait "$pid"
' run-headless "$exe" "$shot" "$settle" "${TESSARY_KEEP_RUNNING:-0}" "$root/tests/gui/xclose.py" "$@" \
  || status=$?
echo "tessary exited with status $status"
exit "$status"
