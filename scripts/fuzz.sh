#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number of seconds, as many side by side as
# there are cores. A library's targets share one executable (fuzz/<library>_fuzz); each target is a link to it
# under the target's name, which picks the target.
#   bash scripts/fuzz.sh [seconds]      build, then run each target (default 20 s)
#   bash scripts/fuzz.sh --build-only   build only
set -euo pipefail
cd "$(dirname "$0")/.."
build_only=0
if [ "${1:-}" = --build-only ]; then
  build_only=1
  shift
fi
seconds=${1:-20}
jobs=$(env -u OMP_THREAD_LIMIT nproc)
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(pwd)}"
export CCACHE_NOHASHDIR=1
cmake --preset fuzz
cmake --build build/fuzz -j "$jobs"
[ "$build_only" = 0 ] || exit 0
shopt -s nullglob
root=$(pwd)
cd build/fuzz
targets=(fuzz/*_fuzzer)
# A link left from a target since removed points at nothing (or at a program that no longer holds it).
for target in "${targets[@]}"; do
  [ -e "$target" ] || { echo "$target: its program is gone; remove the link or build again" >&2; exit 1; }
done
[ ${#targets[@]} -gt 0 ] || exit 0
export root seconds
# Each target runs in a folder of its own under the build folder, where a target that logs leaves its log file, so
# targets side by side never share one. New inputs go to the target's corpus there; the committed seeds beside the
# target's source are read as a second corpus, so the source tree stays as it is.
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c '
  name=$(basename "$1")
  work="run/$name"; corpus="corpus/$name"
  mkdir -p "$work" "$corpus"
  seeds=$(find "$root/Engine" "$root/Korvane" "$root/Tarvisk" "$root/Platform" -type d -path "*/fuzz/corpus/$name" \
    -print -quit 2>/dev/null || true)
  # The program says which target its name picked; a run of another target would pass unseen.
  if (cd "$work" && "../../$1" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=65536 \
      "../../$corpus" ${seeds:+"$seeds"}) >"$work.log" 2>&1 && grep -qx "fuzz target $name" "$work.log"; then
    echo "$name for ${seconds}s${seeds:+ from the seeds in ${seeds#"$root"/}}: $(grep -E "^Done [0-9]+ runs" "$work.log" || echo done)"
  else
    cat "$work.log"; echo "$name: FAILED"; exit 1
  fi' _ {}
