# shellcheck shell=bash
# What the scripts that run Windows programs under Wine share: a warm base prefix, the web view
# runtime's registration, keys for a window and its error dialog, and the port of the forwarding
# driver. Sourced by tests/windows/run.sh and run-in-chromium.sh, and by tests/packaging/
# (wine-sessions.sh, session-common.sh). No function here counts checks.

# An initialised prefix made once in <folder> (and again when it was not finished), for copies to
# start from without paying for wineboot. The command, if any, runs with WINEPREFIX set to the new
# prefix before it is marked finished. Runs that start together wait for the first to make it.
warm_prefix() {  # warm_prefix <folder> [command...]
  local base="$1"
  shift
  (
    flock 9
    if [[ ! -f "$base/.ready" ]]; then
      rm -rf "$base"
      WINEPREFIX="$base" wineboot -i > /dev/null 2>&1
      (($# == 0)) || WINEPREFIX="$base" "$@"
      WINEPREFIX="$base" wineserver -w
      touch "$base/.ready"
    fi
  ) 9> "$(dirname "$base")/.$(basename "$base").lock"
}

# Where an installed web view runtime names its folder: per key root (HKCU: for the user, HKLM:
# for the machine) and release channel; the program and the installers look there.
runtime_client_state='Software\Microsoft\EdgeUpdate\ClientState'
stable_channel='{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'
# In the prefix of WINEPREFIX; the options go to `reg` (e.g. /reg:32 for the 32-bit view).
register_runtime_folder() {  # register_runtime_folder <Windows folder> [root] [channel] [options...]
  wine reg add "${2:-HKCU}\\$runtime_client_state\\${3:-$stable_channel}" /v EBWebView /t REG_SZ \
    /d "$1" "${@:4}" /f > /dev/null 2>&1
}
unregister_runtime_folder() {  # unregister_runtime_folder [root] [channel] [options...]
  wine reg delete "${1:-HKCU}\\$runtime_client_state\\${2:-$stable_channel}" "${@:3}" /f > /dev/null 2>&1
}

# Keys for a window: once a visible window with the title exists, it is given the keyboard focus
# (and holds it) before the keys go, so they never land in whatever else had the focus.
press() {  # press <seconds> <title pattern> <keys...>
  local window
  window="$(timeout "$1" xdotool search --sync --onlyvisible --name "$2" 2> /dev/null | head -n1)"
  if [[ -z "$window" ]]; then
    echo "  no visible window titled $2 within $1 s; there are:"
    xdotool search --onlyvisible --name . getwindowname %@ 2> /dev/null | sed 's/^/    /'
    return 1
  fi
  xdotool windowfocus --sync "$window" && xdotool key --clearmodifiers "${@:3}"
}

# Waits for the program's dialog titled Error, lists the ids of the windows so titled in <list>
# (one line a dialog), photographs the screen into [shot] and presses <key> in the dialog.
dismiss_error_dialog() {  # dismiss_error_dialog <seconds> <list> <key> [shot]
  timeout "$1" xdotool search --sync --onlyvisible --name '^Error$' > /dev/null 2>&1
  xdotool search --name '^Error$' > "$2" 2> /dev/null
  [[ -s "$2" ]] || return 1
  [[ -z "${4:-}" ]] || import -window root "$4" 2> /dev/null
  press 10 '^Error$' "$3"
}

# The port the forwarding driver (tests/browser/forwarding.mjs) listens on, from the first line of
# its output ("listening N"); empty when it did not say within <seconds> or ended first.
driver_port() {  # driver_port <driver output file> <driver pid> <seconds>
  local port="" _
  for _ in $(seq 1 $(($3 * 10))); do
    port="$(head -n1 "$1" 2> /dev/null | sed -n 's/^listening \([0-9]\+\)$/\1/p')"
    [[ -n "$port" ]] && break
    kill -0 "$2" 2> /dev/null || break
    sleep 0.1
  done
  echo "$port"
}
