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

# A suite script exits 77 when a tool it needs is missing here; by hand that is a visible skip,
# listed again at the very end. Under CI=true the scripts themselves fail instead.
skipped_suites=()
suite() {  # suite <command...>
  local status=0
  "$@" || status=$?
  if ((status == 77)) && [[ "${CI:-}" != true ]]; then
    skipped_suites+=("${*: -1}")
    return 0
  fi
  return "$status"
}
report_skipped() {
  ((${#skipped_suites[@]} == 0)) || echo "test.sh: SKIPPED (tools missing, see above): ${skipped_suites[*]}"
}
trap report_skipped EXIT

# The other suites run before the main ctest run, so that the output ends with its summary.
# Unit tests under ASan + UBSan, concurrent tests under TSan (build-asan, build-tsan).
bash "$root/tools/sanitize.sh"
# Every libFuzzer target briefly from its seeds (build-fuzz); long runs are done locally.
FUZZ_TIME="${FUZZ_TIME:-10}" bash "$root/tools/fuzz-smoke.sh"
# The Windows host, cross-built with mingw-w64 and run under Wine + Xvfb (build-win32).
suite bash "$root/tests/windows/run.sh"
# The Windows setup program (NSIS, installed and removed under Wine) and the Debian package
# (lintian, contents, the packaged program under Xvfb); build-packages/.
TESSARY_WIN_SKIP_BUILD=1 suite bash "$root/tests/packaging/run.sh"
# The MSI (installed, upgraded and removed under Wine), Authenticode signatures with a throwaway
# certificate, the RPM and the AppStream metainfo; then both programs and every package built a
# second time in another folder and compared byte for byte.
TESSARY_WIN_SKIP_BUILD=1 suite bash "$root/tests/packaging/release.sh"
suite bash "$root/tests/packaging/reproducible.sh"
# The page suites of tests/browser on tessary.exe, its pages in Chromium (build-win32-hosted, build-win32-local).
suite bash "$root/tests/windows/page-suites.sh"

cd "$build"
# An empty selection (a build that registered no tests) is a failure, not a green run.
ctest --output-on-failure --no-tests=error -j "$jobs"
