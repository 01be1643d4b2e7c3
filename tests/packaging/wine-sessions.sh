# shellcheck shell=bash
# Runs a packaging session script under Wine in a fresh prefix inside a virtual display, and counts
# its "ok"/"FAIL" lines into the caller's checks (tools/checks.sh). Sourced by run.sh and release.sh.
# shellcheck source=tests/windows/wine-common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../windows/wine-common.sh"
#   fresh_prefix_session <base folder> <prefix> <transcript> <session script> [name=value...]
# An initialised prefix is kept in <base folder> and copied to <prefix>: each run starts from the
# same fresh state without paying for wineboot. The session gets the name=value pairs and
# WINEPREFIX in its environment; its output is shown and kept in <transcript>.
fresh_prefix_session() {
  local base="$1/wineprefix-packaging-base" prefix="$2" transcript="$3" script="$4"
  shift 4
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono/Gecko install prompts in a fresh prefix
  warm_prefix "$base"
  rm -rf "$prefix"
  cp -a "$base" "$prefix"
  timeout 900 xvfb-run -a -s '-screen 0 1280x800x24' \
    env WINEPREFIX="$prefix" "$@" bash "$script" 2>&1 | tee "$transcript"
  passed=$((passed + $(grep -c '^ok ' "$transcript")))
  failed=$((failed + $(grep -c '^FAIL ' "$transcript")))
  grep -q '^session complete$' "$transcript" || {
    failed=$((failed + 1))
    echo "FAIL the session $(basename "$script") ran to its end"
  }
  WINEPREFIX="$prefix" wineserver -k 2> /dev/null
  rm -rf "$prefix"
}
