#!/usr/bin/env bash
# Builds everything in ./build and runs every test suite. Extra suites add a step below.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"
jobs="${TESSARY_JOBS:-2}"

# Compiler results are cached across clones: paths are taken relative to the checkout, so a
# fresh clone in another folder (as CI makes) reuses what an earlier build compiled.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

bash "$root/tools/deps.sh"

cmake -G Ninja -S "$root" -B "$build"
ninja -C "$build" -j "$jobs"

# Further steps (sanitizer builds, fuzz smoke runs) go here, before the final ctest run, so that
# the output ends with ctest's summary.

cd "$build"
ctest --output-on-failure -j "$jobs"
