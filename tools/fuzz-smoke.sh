#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (libraries instrumented as well) in ./build-fuzz and runs
# each one briefly from its seed corpus, with its dictionary (fuzz/dict/<name>.dict) when it has
# one. Fails when a target crashes or its build fails.
#   FUZZ_TIME   seconds per target (default 20)
#   TESSARY_JOBS  parallel build jobs (default 2)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-fuzz"
seconds="${FUZZ_TIME:-20}"
jobs="${TESSARY_JOBS:-2}"
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

cmake -G Ninja -S "$root" -B "$build" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DTESSARY_FUZZ=ON -DTESSARY_TESTS=OFF -DTESSARY_BENCH=OFF -DTESSARY_GTK=OFF \
  -DTESSARY_WERROR=OFF
ninja -C "$build" -j "$jobs" fuzz_all

status=0
ran=0
for target in "$build"/fuzz/bin/*; do
  [ -x "$target" ] || continue
  ran=$((ran + 1))
  name="$(basename "$target")"
  corpus="$build/fuzz/corpus/$name"
  mkdir -p "$corpus" "$build/fuzz/artifacts"
  seeds=()
  [ -d "$root/fuzz/corpus/$name" ] && seeds=("$root/fuzz/corpus/$name")
  dict=()
  [ -f "$root/fuzz/dict/$name.dict" ] && dict=("-dict=$root/fuzz/dict/$name.dict")
  echo "fuzz: $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      "${dict[@]}" -artifact_prefix="$build/fuzz/artifacts/$name-" "$corpus" "${seeds[@]}" \
      >"$build/fuzz/$name.log" 2>&1; then
    echo "fuzz: $name FAILED; log follows" >&2
    tail -n 60 "$build/fuzz/$name.log" >&2
    status=1
  else
    # Executions, and the coverage reached: edges (cov) and features (ft).
    grep -E '^stat::number_of_executed_units' "$build/fuzz/$name.log" || true
    grep -E '^#[0-9]+[[:space:]]+DONE' "$build/fuzz/$name.log" | tail -n 1 || true
  fi
done
# A build that made no target would otherwise pass having fuzzed nothing.
if ((ran == 0)); then
  echo "fuzz: FAILED: no fuzz target in $build/fuzz/bin" >&2
  status=1
fi
exit "$status"
