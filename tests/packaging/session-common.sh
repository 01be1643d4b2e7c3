# What the Wine sessions of the packaging tests share: checks that print "ok"/"FAIL" lines and
# waits that poll with deadlines, and what every Wine script shares (press, the runtime's
# registration: tests/windows/wine-common.sh). Sourced by windows-session.sh and msi-session.sh.
# shellcheck source=tests/windows/wine-common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../windows/wine-common.sh"
check() {  # check <name> <command...>
  local name="$1"
  shift
  if "$@"; then echo "ok   $name"; else echo "FAIL $name"; fi
}
wait_for() {  # wait_for <seconds> <command...>: until the command succeeds
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.5
  done
}
# Waits for a program this session started; one stuck on a page it should have left is ended
# after the deadline, so a failure costs seconds, not the whole session's time limit.
finish() {  # finish <seconds> <pid>; the program's status in $finished_status
  local deadline=$((SECONDS + $1))
  while kill -0 "$2" 2> /dev/null && ((SECONDS < deadline)); do sleep 0.5; done
  # What it started (an uninstaller runs on from a copy) goes with it, or the wait below would
  # last until the session's time limit.
  kill -0 "$2" 2> /dev/null && { echo "  still running after $1 s: ended"; kill "$2"; wineserver -k; }
  wait "$2" 2> /dev/null
  finished_status=$?
  wineserver -w
}
window_named() { xdotool search --name "$1" > /dev/null 2>&1; }
# A photograph of the screen once painting has settled: two frames in a row alike (or the last
# one after the deadline).
settled_shot() {  # settled_shot <seconds> <file>
  local deadline=$((SECONDS + $1)) before="" now
  while :; do
    now="$(import -window root -depth 8 rgb:- 2> /dev/null | md5sum)"
    if [[ "$now" == "$before" ]] || ((SECONDS >= deadline)); then break; fi
    before="$now"
  done
  import -window root "$2" 2> /dev/null
}
win_echo() { wine cmd /c echo "$1" 2> /dev/null | tr -d '\r'; }
unix_path() { winepath -u "$1" 2> /dev/null | tr -d '\r'; }
