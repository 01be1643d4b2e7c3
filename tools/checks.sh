# Shared by the suite scripts (source it): named checks, skips that say why, the closing count.
#   check <name> <command...>   runs the command; counts and prints "ok" or "FAIL"
#   skip <name> <reason>        a check that cannot run on this machine
#   require_tools <suite> <tool>=<Debian package>...   before anything runs
#   checks_summary              prints the counts; its status: 1 failed, 77 skipped, else 0
# CI installs every tool the suites use (tools/deps.sh), so with CI=true a skip is a failure.
passed=0
failed=0
skipped=0

check() {
  local name="$1"
  shift
  if "$@"; then
    passed=$((passed + 1))
    echo "ok   $name"
  else
    failed=$((failed + 1))
    echo "FAIL $name"
  fi
}

skip() {
  if [[ "${CI:-}" == true ]]; then
    failed=$((failed + 1))
    echo "FAIL $1: $2 (CI=true runs every check)"
  else
    skipped=$((skipped + 1))
    echo "skip $1: $2"
  fi
}

# Stops the script when a tool is missing: status 1 under CI=true, otherwise 77 (skipped).
require_tools() {
  local suite="$1" entry tool missing=()
  shift
  for entry in "$@"; do
    tool="${entry%%=*}"
    command -v "$tool" > /dev/null || missing+=("$tool (Debian package ${entry#*=})")
  done
  ((${#missing[@]} == 0)) && return 0
  if [[ "${CI:-}" == true ]]; then
    echo "FAIL $suite: missing tool: ${missing[*]}; CI=true runs every suite" >&2
    exit 1
  fi
  echo "skip $suite: missing tool: ${missing[*]} (tools/deps.sh installs it)" >&2
  exit 77
}

checks_summary() {
  echo "$passed passed, $failed failed, $skipped skipped"
  ((failed == 0)) || return 1
  ((skipped == 0)) || return 77
  return 0
}
