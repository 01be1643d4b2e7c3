#!/usr/bin/env bash
# Runs the unit tests under AddressSanitizer + UndefinedBehaviorSanitizer (./build-asan) and the
# concurrent tests under ThreadSanitizer (./build-tsan). Builds only the test executables those
# runs need. Fails when a build fails or a sanitizer reports anything.
#   TESSARY_JOBS           parallel build jobs (default 2)
#   TESSARY_SOAK_CALLS     calls per soak round under TSan (default 20000)
#   TESSARY_SOAK_STREAM_MIB  MiB streamed through the soak channel under TSan (default 16)
#   SANITIZE_ONLY          "address" or "thread" to run one half
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${TESSARY_JOBS:-2}"
only="${SANITIZE_ONLY:-}"

configure() {  # <build dir> <sanitizer>
  cmake -G Ninja -S "$root" -B "$1" -DCMAKE_BUILD_TYPE=Debug -DTESSARY_SANITIZE="$2" \
    -DTESSARY_GTK=OFF -DTESSARY_TESTS=ON -DTESSARY_BENCH=OFF -DTESSARY_FUZZ=OFF \
    -DTESSARY_WERROR=OFF >/dev/null
}

# The executables linked in the test directories given (relative to the source root), so a new
# test executable is picked up without listing it here.
test_executables() {  # <build dir> <dir>...
  local build="$1"
  shift
  local pattern
  pattern="$(printf '%s|' "$@")"
  ninja -C "$build" -t targets all |
    sed -n 's/^\(.*\): CXX_EXECUTABLE_LINKER.*/\1/p' |
    grep -E "^(${pattern%|})/" | grep -v '\.cmake$' || true
}

status=0
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

if [ -z "$only" ] || [ "$only" = address ]; then
  build="$root/build-asan"
  configure "$build" address
  mapfile -t targets < <(test_executables "$build" tests/unit)
  # The program itself: the unit label also covers its exit without a platform.
  ninja -C "$build" -j "$jobs" "${targets[@]}" tessary
  echo "sanitize: unit tests under ASan + UBSan"
  ctest --no-tests=error --test-dir "$build" -L unit -LE 'browser|gui' --output-on-failure -j "$jobs" || status=1
fi

if [ -z "$only" ] || [ "$only" = thread ]; then
  build="$root/build-tsan"
  configure "$build" thread
  # Directories that label tests "concurrent".
  mapfile -t dirs < <(cd "$root" && grep -l concurrent tests/*/CMakeLists.txt \
    tests/unit/*/CMakeLists.txt | xargs -n1 dirname)
  mapfile -t targets < <(test_executables "$build" "${dirs[@]}")
  ninja -C "$build" -j "$jobs" "${targets[@]}"
  echo "sanitize: concurrent tests under TSan"
  TESSARY_SOAK_CALLS="${TESSARY_SOAK_CALLS:-20000}" \
    TESSARY_SOAK_STREAM_MIB="${TESSARY_SOAK_STREAM_MIB:-16}" \
    ctest --no-tests=error --test-dir "$build" -L concurrent --output-on-failure -j "$jobs" || status=1
fi
exit "$status"
