#!/usr/bin/env bash
# Builds the optimised tree and runs every benchmark.
#   bash scripts/bench.sh [benchmark flags...]   every benchmark program, timed
#   bash scripts/bench.sh --smoke                every benchmark once with a minimal time, each program's
#                                                benchmarks in one process as a full run has them, the programs
#                                                side by side, the races measuring one block of frames each
#                                                (TARVISK_BENCH_SMOKE=1): fails when a program crashes, exits
#                                                non-zero or reports a benchmark error
# TARVISK_BENCH_BUILD names another build folder (default build/release), TARVISK_BENCH_JOBS the build jobs
# (default every core); TARVISK_BENCH_NO_SETUP=1 skips setup, TARVISK_BENCH_NO_BUILD=1 the configure and build
# (the folder is already built, as scripts/test.sh has it).
set -euo pipefail
cd "$(dirname "$0")/.."
smoke=0
if [[ "${1:-}" == "--smoke" ]]; then
  smoke=1
  shift
fi
build="${TARVISK_BENCH_BUILD:-build/release}"
[[ "${TARVISK_BENCH_NO_SETUP:-0}" == 1 ]] || bash scripts/setup.sh
if [[ "${TARVISK_BENCH_NO_BUILD:-0}" != 1 ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVISK_BENCHMARKS=ON
  cmake --build "$build" -j "${TARVISK_BENCH_JOBS:-$(env -u OMP_THREAD_LIMIT nproc)}"
fi
# Run from the build folder: the log file lands where a program runs.
cd "$build"
if [[ "$smoke" == 0 ]]; then
  for b in bench/*_bench; do
    echo "== $(basename "$b")"
    "$b" "$@"
  done
  exit 0
fi
# A smoke run measures nothing, so the programs run side by side: the run takes as long as the longest one.
# Each runs in a folder of its own, where its log file lands.
smoke_one() {
  local b="$1" name log start status=0
  name="$(basename "$b")"
  log="$PWD/bench/$name.smoke.log"
  start=$SECONDS
  mkdir -p "bench/run/$name"
  # A benchmark that reports an error (SkipWithError) shows as "ERROR OCCURRED" and still exits 0.
  (cd "bench/run/$name" && MESA_SHADER_CACHE_DISABLE=true TARVISK_BENCH_SMOKE=1 \
    "../../$name" --benchmark_min_time=0.001 "${@:2}") \
    >"$log" 2>&1 || status=$?
  if [[ "$status" != 0 ]] || grep -q "ERROR OCCURRED" "$log"; then
    echo "== $name"
    grep "ERROR OCCURRED" "$log" || tail -n 20 "$log"
    echo "!! $name failed (exit $status) after $((SECONDS - start)) s"
    return 1
  fi
  echo "== $name: $((SECONDS - start)) s"
}
pids=()
names=()
for b in bench/*_bench; do
  smoke_one "$b" "$@" &
  pids+=($!)
  names+=("$(basename "$b")")
done
failed=()
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || failed+=("${names[$i]}")
done
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "benchmarks that did not run whole: ${failed[*]}"
  exit 1
fi
echo "every benchmark ran whole"
