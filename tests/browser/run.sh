#!/usr/bin/env bash
# Runs the browser suite against a built tessary-pipe: run.sh <path to tessary-pipe> [node --test args]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
export TESSARY_PIPE="$1"
shift
cd "$here"
if [ ! -d node_modules/playwright-core ]; then
  npm ci --no-audit --no-fund >&2
fi
# One shell and one browser at a time: the machines have two cores.
exec node --test --test-concurrency=1 --test-timeout=120000 "$@"
