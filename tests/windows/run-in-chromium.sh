#!/usr/bin/env bash
# Runs a tessary.exe under Wine + Xvfb with the forwarding runtime installed (registry ClientState
# and runtime folder, as a user-installed runtime) in a fresh Wine prefix, until the program exits.
# The program's exit status and standard error come through unchanged.
#
#   tests/windows/run-in-chromium.sh path/to/tessary.exe
#
# TESSARY_FORWARD_PORT set: the runtime connects to the driver already listening there.
# Unset: this script starts `node tests/browser/forwarding.mjs` and uses the port it prints; the
# driver's output goes to standard output (or TESSARY_FORWARD_LOG), and if it ends while the
# program still runs, the program is stopped and the status is 125.
# TESSARY_FORWARDING_RUNTIME: the runtime library (default build-win32/forwarding/...).
# TESSARY_RUN_TIMEOUT: seconds before the program is stopped (default 600; status 124).
# TESSARY_RUN_PREFIX: the fresh prefix's folder (default a new temporary one; removed at the end).
# TESSARY_RUN_SCREEN: the virtual display's screen, WIDTHxHEIGHTxDEPTH (default 1280x800x24).
# TESSARY_RUN_WINDOWS_VERSION: the Windows version Wine reports to the program (winecfg's names:
#   win7, win10, ...; default Wine's own).
# While the program runs, <prefix>/display holds the virtual display's name, so another process
# can act in the same session, e.g.
#   DISPLAY=$(cat "$p/display") WINEPREFIX="$p" wine taskkill /im tessary.exe
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# shellcheck source=tests/windows/wine-common.sh
source "$root/tests/windows/wine-common.sh"
if [[ $# -lt 1 || ! -f "$1" ]]; then
  echo "usage: $0 path/to/tessary.exe" >&2
  exit 2
fi
exe="$(realpath "$1")"
build="$root/build-win32"
runtime_dll="${TESSARY_FORWARDING_RUNTIME:-$build/forwarding/EmbeddedBrowserWebView.dll}"
if [[ ! -f "$runtime_dll" ]]; then
  echo "run-in-chromium: no forwarding runtime at $runtime_dll (run tools/build-windows.sh)" >&2
  exit 2
fi
timeout_s="${TESSARY_RUN_TIMEOUT:-600}"
screen="${TESSARY_RUN_SCREEN:-1280x800x24}"
if [[ ! "$screen" =~ ^[0-9]+x[0-9]+x[0-9]+$ ]]; then
  echo "run-in-chromium: TESSARY_RUN_SCREEN must be WIDTHxHEIGHTxDEPTH, not $screen" >&2
  exit 2
fi
windows_version="${TESSARY_RUN_WINDOWS_VERSION:-}"
if [[ -n "$windows_version" && ! "$windows_version" =~ ^[a-z0-9]+$ ]]; then
  echo "run-in-chromium: TESSARY_RUN_WINDOWS_VERSION must be a name such as win10" >&2
  exit 2
fi
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono/Gecko install prompts

# --- A warm base prefix, made once: initialised, the runtime registered for the user ----------
base="$build/wineprefix-forwarding-base"
runtime_dir='drive_c/forwardingrt/143.0.3650.58'
warm_prefix "$base" register_runtime_folder 'C:\forwardingrt\143.0.3650.58'

# --- A fresh copy for this run ------------------------------------------------------------------
if [[ -n "${TESSARY_RUN_PREFIX:-}" ]]; then
  prefix="$TESSARY_RUN_PREFIX"
  rm -rf "$prefix"
  mkdir -p "$prefix"
else
  prefix="$(mktemp -d "${TMPDIR:-/tmp}/tessary-forwarding.XXXXXX")"
fi
driver_pid=""
cleanup() {
  if [[ -n "$driver_pid" ]] && kill -0 "$driver_pid" 2> /dev/null; then kill "$driver_pid"; fi
  WINEPREFIX="$prefix" wineserver -k 2> /dev/null
  rm -rf "$prefix"
}
trap cleanup EXIT
trap "exit 143" TERM
trap "exit 130" INT
# The system folders (hundreds of megabytes of libraries that Wine only reads) are hard links
# into the base, the rest is copied: a fresh prefix in well under a second.
copy_prefix() {
  local item
  mkdir -p "$prefix/drive_c/windows"
  for item in "$base"/* "$base"/.[!.]*; do
    [[ -e "$item" && "$(basename "$item")" != drive_c ]] && cp -a "$item" "$prefix/"
  done
  for item in "$base/drive_c"/*; do
    [[ "$(basename "$item")" != windows ]] && cp -a "$item" "$prefix/drive_c/"
  done
  for item in "$base/drive_c/windows"/*; do
    case "$(basename "$item")" in
      system32 | syswow64 | winsxs) cp -al "$item" "$prefix/drive_c/windows/" ;;
      *) cp -a "$item" "$prefix/drive_c/windows/" ;;
    esac
  done
}
copy_prefix 2> /dev/null || { rm -rf "$prefix"/* "$prefix"/.[!.]*; cp -a "$base/." "$prefix/"; }
if [[ -n "$windows_version" ]]; then
  # Written into the copy before its server starts, which loads it with the rest of the user's
  # registry.
  printf '\n[Software\\\\Wine] 1797346454\n"Version"="%s"\n' "$windows_version" >> "$prefix/user.reg"
fi
mkdir -p "$prefix/$runtime_dir/EBWebView/x64"
cp "$runtime_dll" "$prefix/$runtime_dir/EBWebView/x64/EmbeddedBrowserWebView.dll"

# --- The driver ---------------------------------------------------------------------------------
if [[ -z "${TESSARY_FORWARD_PORT:-}" ]]; then
  driver_out="$prefix/driver.out"
  : > "$driver_out"
  node "$root/tests/browser/forwarding.mjs" > "$driver_out" 2>&1 &
  driver_pid=$!
  port="$(driver_port "$driver_out" "$driver_pid" 60)"
  if [[ -z "$port" ]]; then
    echo "run-in-chromium: the driver did not start:" >&2
    cat "$driver_out" >&2
    exit 2
  fi
  export TESSARY_FORWARD_PORT="$port"
  # The driver's own lines, live, without mixing into the program's standard error.
  tail -n +2 -f --pid="$driver_pid" "$driver_out" > "${TESSARY_FORWARD_LOG:-/dev/stdout}" &
fi

# --- The program, in a virtual display -----------------------------------------------------------
export WINEPREFIX="$prefix" exe timeout_s driver_pid
xvfb-run -a -s "-screen 0 $screen" bash -c '
  echo "$DISPLAY" > "$WINEPREFIX/display"
  wine "$exe" &
  wine_pid=$!
  started=$SECONDS
  status=""
  while kill -0 $wine_pid 2> /dev/null; do
    if ((SECONDS - started >= timeout_s)); then
      echo "run-in-chromium: stopped after $timeout_s s" >&2
      status=124
      break
    fi
    if [[ -n "$driver_pid" ]] && ! kill -0 "$driver_pid" 2> /dev/null; then
      # The driver may end just before the program: give the program 5 s to follow.
      for _ in $(seq 1 50); do kill -0 $wine_pid 2> /dev/null || break; sleep 0.1; done
      if kill -0 $wine_pid 2> /dev/null; then
        echo "run-in-chromium: the driver ended while the program ran" >&2
        status=125
      fi
      break
    fi
    sleep 0.2
  done
  if [[ -n "$status" ]]; then
    wineserver -k
    wait $wine_pid
    exit $status
  fi
  wait $wine_pid
  program=$?
  wineserver -w
  exit $program
'
status=$?
# The driver ends once the program's connection has closed.
if [[ -n "$driver_pid" ]]; then
  for _ in $(seq 1 100); do kill -0 "$driver_pid" 2> /dev/null || break; sleep 0.1; done
fi
exit $status
