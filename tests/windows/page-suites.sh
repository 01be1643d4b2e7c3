#!/usr/bin/env bash
# The page suites of tests/browser on tessary.exe: the program runs under Wine + Xvfb with the
# forwarding web view runtime (tests/windows/run-in-chromium.sh), its pages in Debian's Chromium.
#   tests/windows/page-suites.sh [test files...]     (default: every *.test.mjs but soak.test.mjs)
# Builds two variants of the program next to the main Windows build (build-win32-<variant>/):
#   hosted/tessary.exe  start address http://127.0.0.1:$TESSARY_HOSTED_PORT/, the hosted stand-in
#                       that the suites serve there (tests/browser/hosted.mjs)
#   local/tessary.exe   start address http://shell.localhost/, the local page in window "main";
#                       its frontend adds tests/browser/local_pages/ to the program's dist/
# Needs build-win32 from tools/build-windows.sh (the forwarding runtime, the asset generator and
# the libraries the variants reuse). TESSARY_WIN_SKIP_BUILD=1 runs the variants already built.
# TESSARY_WIN_PROGRAM_TREE=/other/checkout builds the variants from that checkout's sources (with
# its tools/build-windows.sh, into its build-win32-<variant>/) and runs this checkout's suites,
# driver and forwarding runtime against them: e.g. an older program under today's checks.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
program_tree="$(realpath -m "${TESSARY_WIN_PROGRAM_TREE:-$root}")"
if [[ ! -f "$program_tree/tools/build-windows.sh" ]]; then
  echo "page suites: TESSARY_WIN_PROGRAM_TREE=$program_tree has no tools/build-windows.sh" >&2
  exit 2
fi
# Next to build-win32 (same folder depth), so that the compiler cache serves the variants from
# the main build: only the context differs.
suites="$program_tree/build-win32-"
export TESSARY_HOSTED_PORT="${TESSARY_HOSTED_PORT:-47831}"
started=$SECONDS
source "$root/tools/checks.sh"
require_tools "page suites on tessary.exe" node=nodejs wine=wine xvfb-run=xvfb /usr/bin/chromium=chromium \
  unshare=util-linux ip=iproute2

if [[ "${TESSARY_WIN_SKIP_BUILD:-0}" != 1 ]]; then
  # The local variant's frontend: the program's own pages and a service worker script that the
  # suites register from the local page.
  frontend="${suites}local-frontend"
  rm -rf "$frontend"
  mkdir -p "$frontend"
  cp -R "$program_tree/dist/." "$root/tests/browser/local_pages/." "$frontend/"
  for variant in hosted local; do
    case $variant in
      hosted) args="-DTESSARY_START_URL=http://127.0.0.1:$TESSARY_HOSTED_PORT/" ;;
      local) args="-DTESSARY_START_URL=http://shell.localhost/ -DTESSARY_FRONTEND_DIR=$frontend" ;;
    esac
    TESSARY_WIN_BUILD="$suites$variant" TESSARY_WIN_PROGRAM_ONLY=1 \
      TESSARY_WIN_CMAKE_ARGS="$args" bash "$program_tree/tools/build-windows.sh"
  done
fi
export TESSARY_WIN_HOSTED_EXE="${suites}hosted/tessary.exe"
export TESSARY_WIN_LOCAL_EXE="${suites}local/tessary.exe"

cd "$root/tests/browser"
if [[ ! -d node_modules/playwright-core ]]; then
  npm ci --no-audit --no-fund >&2
fi
if (($# == 0)); then
  # The load soak sizes the pipe host under load; through Wine it would only measure Wine.
  mapfile -t files < <(ls -1 *.test.mjs | grep -vx soak.test.mjs)
  set -- "${files[@]}"
fi
status=0
# The suites run in a network namespace of their own, with only a loopback device: the fixed ports
# they serve (the hosted stand-in's, port 80 behind the shell's addresses) are always free there,
# and nothing they serve answers, or is reached by, any other program on this machine. Wine's
# server and the X display are reached through files, which the namespace leaves shared.
if unshare --net true 2>/dev/null; then
  isolate=(unshare --net sh -c 'ip link set lo up && exec "$@"' isolated)
elif unshare --user --map-root-user --net true 2>/dev/null; then
  isolate=(unshare --user --map-root-user --net sh -c 'ip link set lo up && exec "$@"' isolated)
else
  # Without a namespace the checks that need a fixed port cannot hold their promise.
  if [[ "${CI:-}" == true ]]; then
    echo "FAIL page suites on tessary.exe: no network namespace can be made here (unshare --net)" >&2
    exit 1
  fi
  echo "skip page suites on tessary.exe: no network namespace can be made here (unshare --net)" >&2
  exit 77
fi
# One program and one browser at a time: the machines have two cores.
TESSARY_HOST=windows "${isolate[@]}" node --test --test-concurrency=1 --test-timeout=600000 "$@" ||
  status=$?
echo "page suites on tessary.exe: $((SECONDS - started)) s" >&2
exit $status
